/*
 * Encodes barcode text with zint into vector bars and captions, fits the symbol into a millimetre
 * box, and measures the narrowest bar against the two-dot minimum. CheckBarsReadable and the
 * capacity texts both rest on NarrowestBar. The capacity texts find the longest readable content
 * by encoding trial strings and bisecting on their length.
 */
#include "printserver/BarcodeShape.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "printserver/ReportError.h"

namespace {
struct SymbolDeleter {
    // The deleter frees the zint symbol whenever the unique_ptr leaves scope, including when an
    // error is thrown.
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
}  // namespace

std::shared_ptr<const TBarcodeShape> EncodeBarcode(BarcodeType type, const std::string& data, bool showText) {
    if (data.empty()) throw EReportError("条码内容为空");
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) throw EReportError("条码无法生成：内存不足");
    const auto refuse = [&](const std::string& why) {
        return EReportError(std::string("条码无法生成（") + BarcodeTypeName(type) + " \"" + data + "\"）：" + why);
    };
    switch (type) {
    case BarcodeType::Code128: symbol->symbology = BARCODE_CODE128; break;
    case BarcodeType::EAN13: {
        // The EAN family by length: 8 and 13 digits carry their check digit (EAN-8, EAN-13, checked), 7 and
        // 12 get it added. Any other length would be padded or read as an add-on, and scan as another code.
        const size_t n = data.size();
        // For example, "6901234567892" (13 digits) is encoded with its check digit verified, while
        // "690123456789" (12 digits) gets the check digit appended.
        if (data.find_first_not_of("0123456789") != std::string::npos || (n != 7 && n != 8 && n != 12 && n != 13))
            throw refuse("EAN条码只能是7、8、12或13位数字");
        symbol->symbology = n == 8 || n == 13 ? BARCODE_EANX_CHK : BARCODE_EANX;
        break;
    }
    case BarcodeType::QR:
        symbol->symbology = BARCODE_QRCODE;
        // Text beyond ASCII is marked as UTF-8: without the mark readers guess between Latin-1 and Shift JIS.
        for (unsigned char ch : data)
            if (ch >= 0x80) symbol->eci = 26;
        break;
    }
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = showText ? 1 : 0;
    int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                               int(data.size()), 0);
    // Return codes below ZINT_ERROR are warnings and encoding goes on; errors use zint's own text
    // as the reason.
    if (rc >= ZINT_ERROR || !symbol->vector) throw refuse(symbol->errtxt);

    auto shape = std::make_shared<TBarcodeShape>();
    shape->Width = symbol->vector->width;
    shape->Height = symbol->vector->height;
    // zint's vectors draw a module two units wide at scale 1.
    shape->Module = 2 * symbol->scale;
    shape->Square = type == BarcodeType::QR;
    shape->Data = QString::fromStdString(data);
    for (zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1) shape->Bars.emplace_back(r->x, r->y, r->width, r->height);
    for (zint_vector_string* s = symbol->vector->strings; s; s = s->next) {
        TBarcodeShape::Caption c;
        c.Pos = QPointF(s->x, s->y);
        c.Size = s->fsize;
        c.Width = s->width;
        c.HAlign = s->halign;
        c.Text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
        shape->Captions.push_back(std::move(c));
    }
    return shape;
}

TBarcodePlacement PlaceBarcode(const TBarcodeShape& shape, const QRectF& box) {
    TBarcodePlacement at;
    // A zero-size shape gives zero scales, so NarrowestBar reports 0 for it.
    if (shape.Width <= 0 || shape.Height <= 0) return at;
    at.Origin = box.topLeft();
    at.ScaleX = box.width() / shape.Width;
    at.ScaleY = box.height() / shape.Height;
    if (shape.Square) {
        const double k = std::min(at.ScaleX, at.ScaleY);
        at.ScaleX = at.ScaleY = k;
        // A 20×20 QR symbol in a 40×30 box gives scales of 2 and 1.5, so k is 1.5. The symbol is
        // drawn 30×30 and its origin moves 5 to the right and 0 down.
        at.Origin += QPointF((box.width() - shape.Width * k) / 2, (box.height() - shape.Height * k) / 2);
    }
    return at;
}

double NarrowestBar(const TBarcodeShape& shape, const QRectF& box) {
    // Only ScaleX is used: linear bars are measured across the width, and square symbols have
    // equal scales.
    return shape.Module * PlaceBarcode(shape, box).ScaleX;
}

namespace {

std::string Mm(double mm, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, mm);
    return text;
}

bool Readable(BarcodeType type, const std::string& data, const QSizeF& box) {
    try {
        // An encoding failure, such as content that is too long or not allowed, counts as
        // unreadable.
        return NarrowestBar(*EncodeBarcode(type, data, true), QRectF(QPointF(0, 0), box)) >= kNarrowestBarMm;
    } catch (const EReportError&) {
        return false;
    }
}

// The most copies of a piece that still print readably (0 when one does not): a longer code never has wider bars.
int MostReadable(BarcodeType type, const std::string& piece, const QSizeF& box, int limit) {
    auto copies = [&](int n) {
        std::string data;
        for (int i = 0; i < n; ++i) data += piece;
        return data;
    };
    // readable always holds a count that passes (0 passes trivially) and unreadable one that fails
    // (limit+1 is assumed to fail). With limit 100 the first probe is 50, and the answer never
    // exceeds limit.
    int readable = 0, unreadable = limit + 1;
    while (unreadable - readable > 1) {
        const int n = (readable + unreadable) / 2;
        (Readable(type, copies(n), box) ? readable : unreadable) = n;
    }
    return readable;
}

// Built once from kNarrowestBarMm; 2 × 25.4 / 203 ≈ 0.2502, which prints as "0.25".
const std::string kNarrowest = "最窄的条至少 " + Mm(kNarrowestBarMm, 2) + " 毫米，203 dpi 标签打印机的两个点";

}  // namespace

void CheckBarsReadable(const TBarcodeShape& shape, BarcodeType type, const QRectF& box) {
    const double bar = NarrowestBar(shape, box);
    if (bar >= kNarrowestBarMm) return;
    // The bars widen with the box: the box the code needs, rounded up to a tenth of a millimetre.
    const double need = std::ceil((shape.Square ? std::min(box.width(), box.height()) : box.width()) *
                                  kNarrowestBarMm / bar * 10 - 1e-6) / 10;
    const std::string what = std::string(BarcodeTypeName(type)) + " \"" + shape.Data.toStdString() + "\"";
    if (shape.Square)
        throw EReportError("条码印出来扫不出：" + what + " 在 " + Mm(box.width(), 1) + " × " + Mm(box.height(), 1) +
                           " 毫米的条码框里每格只有 " + Mm(bar, 2) + " 毫米（" + kNarrowest + "）；请把条码框的宽和高都加到 " +
                           Mm(need, 1) + " 毫米以上，或缩短条码内容");
    throw EReportError("条码太长，印出来扫不出：" + what + " 在宽 " + Mm(box.width(), 1) + " 毫米的条码框里最窄的条只有 " +
                       Mm(bar, 2) + " 毫米（" + kNarrowest + "）；请把条码框加宽到 " + Mm(need, 1) +
                       " 毫米以上，或缩短条码");
}

std::string BarcodeCapacityText(BarcodeType type, const QSizeF& box) {
    switch (type) {
    case BarcodeType::Code128: {
        // Digits go in pairs: an odd one out takes a symbol of its own.
        const int letters = MostReadable(type, "A", box, 100), digits = 2 * MostReadable(type, "11", box, 100);
        if (letters == 0 && digits == 0) return "太窄，印不清";
        return std::to_string(letters) + " 个字母或 " + std::to_string(digits) + " 位数字";
    }
    case BarcodeType::EAN13:
        // The 12-digit sample stands for EAN-13. If that fails, the 7-digit EAN-8 sample is tried,
        // since it fits a narrower box.
        if (Readable(type, "690123456789", box)) return "EAN-13、EAN-8 都能印清";
        if (Readable(type, "5435928", box)) return "只能印清 EAN-8";
        return "太窄，印不清";
    case BarcodeType::QR: {
        // The Chinese test stops at 500 characters and the letter test at 1000, so the capacity
        // reported never exceeds these limits.
        const int letters = MostReadable(type, "A", box, 1000), chinese = MostReadable(type, "汉", box, 500);
        if (letters == 0) return "太小，印不清";
        return std::to_string(letters) + " 个字母或 " + std::to_string(chinese) + " 个汉字";
    }
    }
    // Only reached for a type outside the listed ones, which gives an empty text.
    return {};
}

std::string BarcodeCapacityExplanation(const QSizeF& box) {
    return "宽 " + Mm(box.width(), 1) + "、高 " + Mm(box.height(), 1) + " 毫米的条码框能印清的最长条码（" + kNarrowest + "）";
}
