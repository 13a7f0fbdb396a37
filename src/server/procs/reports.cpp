#include "server/procs/reports.h"

#include <stdexcept>

#include "core/DataSet.h"
#include "core/Rights.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/procs/admin.h"
#include "server/wire/AsciiCase.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/ValueText.h"

namespace procs {

std::string_view EmbeddedTemplate(std::string_view file);   // generated from the template files

namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

// Managing the report rows and their templates is the template-management window's, behind its right; the
// designer the print menus offer saves under the same right, since a template prints at every till.
const std::vector<int> kManageRights = {rights::ReportDesign};

const char* const kNoReportText = "要保存模板的报表不存在，可能已被删除！";

// List replies leave the template out: the lists are many, the templates large, and a template goes
// back to the server only through UpdateTemplate.
const char* const kRowColumns = "ReportId, ReportCId, Name, ReportClass, IsTicket, IsDefaultTicket, IFlag";

Reply TableReply(const db::ResultSet& rs) {
    Reply r;
    r.Table("ds0", TDataPacket(wire::WritePacket(rs)));
    return r;
}

int64_t IntegerOf(const std::optional<std::string>& text) {
    const Value v = wire::ParamValue(FieldType::Integer, text);
    return v.IsNull() ? 0 : v.AsInteger();
}

int64_t IdParam(const Context& ctx) {
    const svc::RequestParam* p = ctx.request.find("id");
    return p ? IntegerOf(p->value) : 0;
}

bool FlagParam(const svc::RequestParam& p) {
    const Value v = wire::ParamValue(FieldType::Boolean, p.value);
    return !v.IsNull() && v.AsBoolean();
}

Reply GetAll(Context& ctx) {
    std::string sql = std::string("SELECT ") + kRowColumns + " FROM report";
    std::string where;
    db::Params params;
    for (const auto& p : ctx.request.params) {
        const std::string name = wire::ToLowerAscii(p.name);
        std::string cond;
        if (name == "reportclass") {
            std::string pn(1, 'c');   // appended, not concatenated: GCC 12 warns wrongly on "c" + text
            pn += std::to_string(params.size());
            cond = "ReportClass = @" + pn;
            params.emplace_back(pn, p.value ? Value(*p.value) : Value());
        } else if (name == "isdefaultticket" || name == "isticket") {
            cond = std::string("COALESCE(") + (name == "isticket" ? "IsTicket" : "IsDefaultTicket") + ", 0) " +
                   (FlagParam(p) ? "<> 0" : "= 0");
        } else {
            continue;   // rows that are not filters of this table
        }
        where += (where.empty() ? " WHERE " : " AND ") + cond;
    }
    // The first default receipt the server answers is the one printed, so the order must not drift.
    return TableReply(ctx.conn->Query(sql + where + " ORDER BY ReportId", params));
}

Reply GetById(Context& ctx) {
    return TableReply(ctx.conn->Query(std::string("SELECT ") + kRowColumns + " FROM report WHERE ReportId = @id",
                                      {{"id", IdParam(ctx)}}));
}

Reply GetTemplateById(Context& ctx) {
    return TableReply(ctx.conn->Query(std::string("SELECT ") + kRowColumns + ", template FROM report WHERE ReportId = @id",
                                      {{"id", IdParam(ctx)}}));
}

// Rows of a posted packet as edited; rows the client deleted are not in the view.
int64_t KeyOf(TDataSet& ds) {
    TField* key = ds.FindField("ReportId");
    return key && !key->IsNull() ? IntegerOf(key->AsString()) : 0;
}

// Only the template changes; a row that does not exist is refused rather than made up from a template
// alone.
Reply UpdateTemplate(Context& ctx) {
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "report"), [&](TDataSet& ds) {
        TField* tpl = ds.FindField("template");
        if (!tpl) throw Refusal("缺少报表模板字段 template", 400);
        const int64_t id = KeyOf(ds);
        const Value bytes = tpl->IsNull() ? Value() : Value(Bytes{tpl->AsValue().AsBytes()});
        if (id <= 0 ||
            ctx.conn->Execute("UPDATE report SET template = @t WHERE ReportId = @id", {{"t", bytes}, {"id", id}}) == 0)
            throw Refusal(kNoReportText);
        last = id;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

// The row's settings; the template column of an existing row is never written here, so a row posted
// again after an import, a clear or a designer save cannot bring an old template back.
Reply InsertOrUpdate(Context& ctx) {
    static const char* const kColumns[] = {"ReportCId", "Name", "ReportClass", "IsTicket", "IsDefaultTicket", "IFlag"};
    int64_t last = 0;
    db::Transaction tx(*ctx.conn);
    svc::ForEachRow(ctx.request.packet("ds0", "report"), [&](TDataSet& ds) {
        const int64_t id = KeyOf(ds);
        std::vector<std::pair<std::string, Value>> values;
        for (const char* column : kColumns) {
            TField* f = ds.FindField(column);
            if (!f) continue;
            Value v = f->AsValue();
            if (std::string_view(column).starts_with("Is")) v = Value(!v.IsNull() && v.AsBoolean());
            values.emplace_back(column, std::move(v));
        }
        db::Params params;
        if (id <= 0) {
            if (TField* tpl = ds.FindField("template"); tpl && !tpl->IsNull())
                values.emplace_back("template", Value(Bytes{tpl->AsValue().AsBytes()}));
            std::string cols, vals;
            for (const auto& [name, v] : values) {
                if (v.IsNull()) continue;   // the column's default applies
                cols += (cols.empty() ? "" : ", ") + name;
                vals += (vals.empty() ? "@" : ", @") + name;
                params.emplace_back(name, v);
            }
            last = ctx.conn->Insert(cols.empty() ? "INSERT INTO report DEFAULT VALUES"
                                                 : "INSERT INTO report (" + cols + ") VALUES (" + vals + ")",
                                    params, "ReportId");
            return;
        }
        std::string set;
        for (const auto& [name, v] : values) {
            set += (set.empty() ? "" : ", ") + name + " = @" + name;
            params.emplace_back(name, v);
        }
        params.emplace_back("id", id);
        const std::string sql = set.empty() ? "SELECT 1 FROM report WHERE ReportId = @id"
                                            : "UPDATE report SET " + set + " WHERE ReportId = @id";
        const bool found = set.empty() ? !ctx.conn->Query(sql, params).rows.empty() : ctx.conn->Execute(sql, params) > 0;
        if (!found) throw Refusal("要修改的报表不存在，可能已被删除！");
        last = id;
    });
    tx.Commit();
    return Reply().Value("id", std::to_string(last));
}

Reply DeleteById(Context& ctx) {
    ctx.conn->Execute("DELETE FROM report WHERE ReportId = @id", {{"id", IdParam(ctx)}});
    return Reply().Value("ReturnValue", "ok");
}

}  // namespace

void RegisterReportRoutes(svc::HttpService& service) {
    svc::Registry& routes = service.routes();
    routes.Add("DALURL_Report_GetAll", GetAll);
    routes.Add("DALURL_Report_GetById", GetById);
    routes.Add("DALURL_Report_GetTemplateById", GetTemplateById);
    routes.Add("DALURL_Report_UpdateTemplate", UpdateTemplate, kManageRights);
    routes.Add("DALURL_Report_InsertOrUpdate", InsertOrUpdate, kManageRights);
    routes.Add("DALURL_Report_DeleteById", DeleteById, kManageRights);
}

const std::vector<StarterReport>& StarterReports() {
    static const std::vector<StarterReport> reports = [] {
        // A gain/loss bill is printed from its grid alone: no window prints a template of its class, so none is
        // shipped.
        std::vector<StarterReport> r = {
            {"销售单", "销售单报表", false, false, "sale-bill.xml", {}},
            {"销售小票（58mm）", "销售单报表", true, true, "sale-ticket-58.xml", {}},
            {"销售小票（80mm）", "销售单报表", true, false, "sale-ticket-80.xml", {}},
            {"销售退货单", "销售退货单报表", false, false, "sales-return.xml", {}},
            {"采购入库单", "采购入库单报表", false, false, "purchase.xml", {}},
            {"采购退货单", "采购退货单报表", false, false, "purchase-return.xml", {}},
            {"调拨单", "调拨单报表", false, false, "transfer.xml", {}},
            {"收款单", "收款单", false, false, "receipt.xml", {}},
            {"客户订补货单", "客户订补货单", false, false, "customer-order.xml", {}},
            {"条码标签", "打印条码", true, false, "barcode-label.xml", {}},
        };
        for (auto& s : r) {
            s.bytes = EmbeddedTemplate(s.file);
            if (s.bytes.empty()) throw std::logic_error(std::string("starter template missing: ") + s.file);
        }
        return r;
    }();
    return reports;
}

void SeedStarterReports(db::Connection& c) {
    for (const StarterReport& s : StarterReports())
        c.Insert("INSERT INTO report (ReportCId, Name, ReportClass, template, IsTicket, IsDefaultTicket, IFlag) "
                 "VALUES (0, @n, @c, @t, @i, @d, 0)",
                 {{"n", Value(s.name)}, {"c", Value(s.reportClass)}, {"t", Value(Bytes{std::string(s.bytes)})},
                  {"i", Value(s.isTicket)}, {"d", Value(s.isDefaultTicket)}},
                 "ReportId");
}

}  // namespace procs
