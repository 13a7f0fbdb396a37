#pragma once
// Paints prepared pages on any QPainter: screen, image, printer or PDF.
#include <QPainter>

#include "printserver/PreparedReport.h"

class TReportPainter {
public:
    // pixelsPerMm: device pixels per millimetre (the zoom is part of it). The page's top left corner is
    // at the painter's current origin.
    static void PaintPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMm);
    static void PaintItem(QPainter& painter, const TPreparedItem& item);   // painter already in mm units
    // Text in a rectangle given in the painter's millimetre units.
    static void DrawText(QPainter& painter, const QRectF& mm, int flags, const QString& text, const TReportFont& font);
};
