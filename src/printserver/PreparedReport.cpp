/*
 * Copies a template object's kind, name, font, alignment, wrapping and frame into an item placed
 * at the given rectangle.
 */
#include "printserver/PreparedReport.h"

TPreparedItem PreparedItemOf(const TReportObject& o, const QRectF& rect) {
    TPreparedItem item;
    item.Kind = o.Kind;
    item.Name = o.Name;
    item.Rect = rect;
    item.Font = o.Font;
    item.Align = o.Align;
    item.VAlignment = o.VAlignment;
    item.WordWrap = o.WordWrap;
    item.Frame = o.Frame;
    item.FrameWidth = o.FrameWidth;
    return item;
}
