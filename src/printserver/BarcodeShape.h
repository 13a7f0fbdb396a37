#pragma once
// Barcode symbols drawn by zint as vector shapes, placed in their boxes, and how narrow their bars come out.
#include <QPointF>
#include <QRectF>
#include <memory>
#include <string>

#include "printserver/PreparedReport.h"

// The narrowest bar a label prints readably: two dots of the common thermal label printer (203 dpi). A code
// squeezed below it into its box cannot be read back from the label.
inline constexpr double kNarrowestBarMm = 2 * 25.4 / 203;

// EReportError with zint's reason when the data does not fit the symbology (e.g. letters in EAN-13).
std::shared_ptr<const TBarcodeShape> EncodeBarcode(BarcodeType type, const std::string& data, bool showText);

// Where a symbol goes in its box: linear codes stretch to it, square symbols keep their proportions, centred.
struct TBarcodePlacement {
    QPointF Origin;            // of the symbol's (0,0)
    double ScaleX = 0, ScaleY = 0;
};
TBarcodePlacement PlaceBarcode(const TBarcodeShape& shape, const QRectF& box);
// The narrowest bar of the symbol placed in the box, in the box's units (mm).
double NarrowestBar(const TBarcodeShape& shape, const QRectF& box);
// EReportError when the symbol's bars come out narrower than kNarrowestBarMm in the box (mm), naming the box
// width the code needs.
void CheckBarsReadable(const TBarcodeShape& shape, BarcodeType type, const QRectF& box);
// How long a code prints readably in a box of that size ("10 个字母或 20 位数字"), the designer's note beside a
// barcode, and what the note means.
std::string BarcodeCapacityText(BarcodeType type, const QSizeF& box);
std::string BarcodeCapacityExplanation(const QSizeF& box);
