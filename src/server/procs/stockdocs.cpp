#include "server/procs/stockdocs.h"

#include <strings.h>

#include "core/BarcodeRow.h"
#include "core/DataSet.h"
#include "server/http/HttpService.h"
#include "core/Rights.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

std::string Text(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

int64_t Int(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The barcodes of one goods code replaced by the posted set in one transaction: a refused or failed save
// leaves the code's old barcodes in place, and the window can send the same set again.
Reply IBarcodeSaveForCode(Context& ctx) {
    const std::string code = ctx.request.valueFor("cinvcode", "IBarcode", "CInvCode");
    if (code.empty()) throw Refusal("款号不能为空！", 400);
    TDataSet rows;
    rows.SetData(ctx.request.packet("ds0", "IBarcode"));
    db::Transaction tx(*ctx.conn);
    ctx.conn->Execute("DELETE FROM IBarcode WHERE CInvCode = @c", {{"c", code}});
    int saved = 0;
    if (rows.Active()) {
        int row = 0;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            ++row;
            const std::string barcode = Text(rows, "CBarcode");
            if (barcode.empty()) continue;
            // A scan of a barcode without its colour or size finds no cell of the goods.
            const std::string fault = BarcodeRowFault(Int(rows, "ColorId"), Int(rows, "SizeId"));
            if (!fault.empty()) throw Refusal(BarcodeRowRefusal(row, barcode, fault));
            auto owner = ctx.conn->Query("SELECT CInvCode FROM IBarcode WHERE lower(CBarcode) = lower(@b)",
                                         {{"b", barcode}});
            if (!owner.rows.empty())
                throw Refusal("该条码已存在，款号：" + owner.rows[0][0].AsString());
            ctx.conn->Execute(
                "INSERT INTO IBarcode (CBarcode, CInvCode, ColorId, SizeId) VALUES (@b, @c, @color, @size)",
                {{"b", barcode}, {"c", code}, {"color", Int(rows, "ColorId")}, {"size", Int(rows, "SizeId")}});
            ++saved;
        }
    }
    tx.Commit();
    return Reply().Value("ReturnValue", std::to_string(saved));
}

}  // namespace

void RegisterStockDocs(svc::HttpService& service) {
    // The barcodes of the goods editor, kept under the goods list's right.
    service.routes().Add("DALURL_IBarcode_SaveForCode", IBarcodeSaveForCode, {rights::Goods});
}

}  // namespace procs
