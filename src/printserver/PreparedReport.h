#pragma once
// The prepared report: pages with every item at its place (millimetres from the page's top left corner),
// texts already filled in. Painting, printing, export and the preview work from this model only.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "printserver/ReportTemplate.h"

// A barcode symbol as vector shapes, in the symbol's own units (0,0 .. Width,Height).
struct TBarcodeShape {
    struct Caption {
        QPointF Pos;        // baseline point, as aligned by HAlign
        double Size = 0;    // font size in symbol units
        double Width = 0;
        int HAlign = 0;     // 0 centre, 1 left, 2 right
        QString Text;
    };
    double Width = 0, Height = 0;
    double Module = 2;      // the narrowest bar (a linear code's module, a square symbol's cell), in symbol units
    bool Square = false;    // a square symbol (QR), kept in proportion in its box
    std::vector<QRectF> Bars;
    std::vector<Caption> Captions;
    QString Data;
};

struct TPreparedItem {
    ObjectKind Kind = ObjectKind::Text;
    QRectF Rect;            // mm
    QString Text;
    TReportFont Font;
    HAlign Align = HAlign::Left;
    VAlign VAlignment = VAlign::Center;
    bool WordWrap = false;
    int Frame = 0;
    double FrameWidth = 0.2;
    std::shared_ptr<const TBarcodeShape> Barcode;
    QImage Image;
    std::string Name;       // the template object's name, for tests and the designer
};

struct TPreparedPage {
    double Width = 210, Height = 297;
    std::vector<TPreparedItem> Items;
};

struct TPreparedReport {
    std::vector<TPreparedPage> Pages;
    int Copies = 1;
    std::string Name;
};

// An item with the look of a template object at the given place; texts, barcodes and pictures are
// filled in by the caller.
TPreparedItem PreparedItemOf(const TReportObject& o, const QRectF& rect);
