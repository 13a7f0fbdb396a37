#pragma once
// Paints prepared pages on any QPainter: screen, image, printer or PDF.
#include <QPainter>

#include "PreparedReport.h"

class TReportPainter {
public:
    // pixelsPerMm: device pixels per millimetre (the zoom is part of it). The page's top left corner is
    // at the painter's current origin.
    static void PaintPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMm);
    static void PaintItem(QPainter& painter, const TPreparedItem& item);   // painter already in mm units
    // A font for a painter scaled to millimetres on a device of the given vertical resolution.
    static QFont MakeFont(const TReportFont& font, int deviceDpiY);
};
