#pragma once
// Paints prepared pages on any QPainter: screen, image, printer or PDF.
#include <QPainter>
#include <vector>

#include "core/PrintedText.h"
#include "printserver/PreparedReport.h"

class TReportPainter {
public:
    // pixelsPerMm: device pixels per millimetre (the zoom is part of it). The page's top left corner is
    // at the painter's current origin.
    static void PaintPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMm);
    static void PaintItem(QPainter& painter, const TPreparedItem& item);   // painter already in mm units
    // Text in a rectangle given in the painter's millimetre units; fit: a line wider than the rectangle on this
    // device is set smaller until it fits.
    static void DrawText(QPainter& painter, const QRectF& mm, int flags, const QString& text, const TReportFont& font,
                         bool fit = false);

    // The engine's measure of a text: the width in millimetres of its widest line in the font as a printer sets it.
    static double TextWidth(const QString& text, const TReportFont& font);
    // The width a text item leaves its text: the box less the gaps that keep text off its frame.
    static double TextRoom(const TPreparedItem& item);
    // A text item that does not wrap and is wider than its room is set in the size that fits it, so that no part of
    // a figure or a name is cut off at the box.
    static void ShrinkToFit(TPreparedItem& item);
    // Every text of the page as it prints, in millimetres.
    static std::vector<TPrintedText> PrintedTexts(const TPreparedPage& page);
};
