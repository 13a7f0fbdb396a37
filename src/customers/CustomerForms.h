#pragma once
// What the customers' windows share: the texts of an unsaved or deleted document, and the dates of their
// date boxes.
#include <QDate>

#include "core/DateTime.h"

inline constexpr const char* kUnsavedText = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";
inline constexpr const char* kDeleteText = "单据删除后不能恢复，您确实要删除当前单据吗？";

inline QDate ToQDate(TDateTime d) {
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}
inline TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }
