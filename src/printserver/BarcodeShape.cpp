#include "printserver/BarcodeShape.h"

#include <zint.h>

#include "printserver/ReportError.h"

namespace {
struct SymbolDeleter {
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
    if (rc >= ZINT_ERROR || !symbol->vector) throw refuse(symbol->errtxt);

    auto shape = std::make_shared<TBarcodeShape>();
    shape->Width = symbol->vector->width;
    shape->Height = symbol->vector->height;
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
