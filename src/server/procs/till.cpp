#include "server/procs/till.h"

#include <optional>

#include "bills/Receipts.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/Rights.h"
#include "server/auth/LoginThrottle.h"
#include "server/entities/SecretColumns.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/procs/ReceiptRows.h"
#include "server/procs/salesdocs.h"
#include "server/schema/Schema.h"

namespace procs {
namespace {

using svc::Context;
using svc::Refusal;
using svc::Reply;

double Num(const Value& v) { return v.IsNull() ? 0 : v.AsFloat(); }
std::string Text(const Value& v) { return v.IsNull() ? std::string() : v.AsString(); }

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

struct Member {
    int64_t id = 0;
    std::string card;
};

std::optional<Member> FindMember(db::Connection& c, const std::string& card) {
    if (card.empty()) return std::nullopt;
    const db::ResultSet rs = c.Query("SELECT vipid, vipcardid FROM vip WHERE vipcardid = @c", {{"c", card}});
    if (rs.rows.empty()) return std::nullopt;
    return Member{rs.rows[0][0].AsInteger(), rs.rows[0][1].AsString()};
}

// What the receipt rules read of a sale: its own amount (iMoney).
Currency SaleAmount(db::Connection& c, int64_t sale) {
    const db::ResultSet rs = c.Query("SELECT iMoney FROM sell WHERE SellId = @s", {{"s", sale}});
    return rs.rows.empty() || rs.rows[0][0].IsNull() ? Currency() : rs.rows[0][0].AsCurrency();
}

// The shop's rate of points turned into money.
double PointsPerYuan(db::Connection& c) {
    const db::ResultSet rate =
        c.Query("SELECT itemvalue FROM myset WHERE gpcode = '101' AND itemcode = 'pile_money_rate'");
    return bills::PointsPerYuan(rate.rows.empty() ? std::string() : Text(rate.rows[0][0]));
}

// The stored receipt a posted update names.
struct StoredReceipt {
    int64_t sale = 0, saleReturn = 0, customer = 0;
    int auditing = 0, flag = 0, payType = 0;
    Value date;
};

std::optional<StoredReceipt> LoadReceipt(db::Connection& c, int64_t id) {
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet rs = c.Query("SELECT SID, SBID, CustomerID, IAuditing, iFlag, paytypeid, dDate FROM recieve WHERE "
                                     "RecieveID = @id" + lock, {{"id", id}});
    if (rs.rows.empty()) return std::nullopt;
    const auto n = [&](size_t i) { return rs.rows[0][i].IsNull() ? 0 : rs.rows[0][i].AsInteger(); };
    return StoredReceipt{n(0), n(1), n(2), static_cast<int>(n(3)), static_cast<int>(n(4)), static_cast<int>(n(5)),
                         rs.rows[0][6]};
}

int64_t IdOf(const PostedReceipt& r, const char* column) {
    const Value v = r.Get(column);
    try {
        return v.IsNull() || Text(v).empty() ? 0 : v.AsInteger();
    } catch (const std::exception&) {
        throw Refusal(std::string("参数值不正确：") + column, 400);
    }
}

// The document a receipt belongs to, locked for the rest of the transaction: its customer and store.
struct Owner {
    int64_t customer = 0, store = 0;
};

Owner LoadOwner(db::Connection& c, const char* table, const char* key, int64_t id) {
    const std::string lock = c.backend() == db::Backend::PostgreSQL ? " FOR UPDATE" : "";
    const db::ResultSet rs = c.Query(std::string("SELECT CustomerID, StoreID FROM ") + table + " WHERE " + key +
                                         " = @id" + lock, {{"id", id}});
    if (rs.rows.empty()) throw Refusal("单据不存在，可能已被删除！");
    return Owner{rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsInteger(), rs.rows[0][1].IsNull() ? 0 : rs.rows[0][1].AsInteger()};
}

// Where the shop asks for the member's consumption password ("recieve_need_pwd"), a receipt that spends a
// member's stored value or points carries it ("vippwd") and it is checked here, with the payment: the window's
// own check is no lock on the card for a caller that skips it. Guesses are held back as at the password check.
void CheckConsumptionPassword(Context& ctx, auth::LoginThrottle& throttle, const std::vector<Member>& spenders) {
    db::Connection& c = *ctx.conn;
    const db::ResultSet option =
        c.Query("SELECT itemvalue FROM myset WHERE gpcode = '101' AND itemcode = 'recieve_need_pwd'");
    if (option.rows.empty() || Text(option.rows[0][0]) != "1") return;
    for (const Member& m : spenders) {
        const std::string member = std::to_string(m.id);
        if (const std::string wait = throttle.Admit(member, ctx.request.peer); !wait.empty()) throw Refusal(wait, 429);
        if (!entities::SecretMatchesOrIsUnset(c, entities::kMemberTable, m.id, entities::kMemberPassword,
                                              ctx.request.value("vippwd"))) {
            throttle.Failed(member, ctx.request.peer);
            throw Refusal(bills::kPwdWrong);
        }
        throttle.Succeeded(member, ctx.request.peer);
    }
}

// A receipt of a sale, of a sales return (a refund) or of a customer account, with what it spends from the
// member's stored value and points. The service decides what the client could forge: a new receipt is born
// audited with iFlag 0 (an edited one keeps its state), its customer and its kind are its document's, its
// amounts are what the receipt rules settle for its kind, and an audited receipt is not changed (it is
// un-audited first, under the receipts' right).
Reply SaveReceipt(Context& ctx, auth::LoginThrottle& throttle) {
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    PostedReceipt r = ReadReceipt(ctx.request.packet("ds0", "recieve"));
    // Top-ups store their receipt with the top-up itself.
    r.Set("paytypeid", Value());
    r.Set("ireferid", Value());

    db::Connection& c = *ctx.conn;
    db::Transaction tx(c);
    std::optional<StoredReceipt> stored;
    if (r.id != 0) {
        stored = LoadReceipt(c, r.id);
        if (!stored) throw Refusal("收款单不存在，可能已被删除！");
        if (stored->payType == 3) throw Refusal("储值充值的收款单不能在这里修改！", 403);
        if (stored->auditing != 0) throw Refusal("收款单已审核，不能修改！", 422);
        if (stored->flag != 0) throw Refusal("收款单不能修改！", 422);
    }
    const int64_t sale = IdOf(r, "SID"), saleReturn = IdOf(r, "SBID");
    if (stored && (stored->sale != sale || stored->saleReturn != saleReturn))
        throw Refusal("收款单不属于该单据！", 422);
    if (sale > 0 && saleReturn > 0) throw Refusal("收款单不属于该单据！", 400);
    // Neither a new date nor the stored one may lie in the customers' closed account.
    if (r.Get("dDate").IsNull()) throw Refusal("日期不能为空！");
    CheckClosedPeriod(c, r.Get("dDate"));
    if (stored) CheckClosedPeriod(c, stored->date);
    const bills::TReceiptKindOf posted =
        bills::PostedReceiptKind(Trim(Text(r.Get("RecieveType"))), sale > 0, saleReturn > 0);
    Refuse(posted.Refusal);
    const bills::TReceiptKind kind = posted.Kind;
    r.Set("RecieveType", Value(bills::RulesOf(kind).Type));

    // The right of the window that takes the money: the sale's, the return's, or the customer receipts'.
    svc::RequireAnyRight(ctx, sale > 0         ? std::vector<int>{rights::SaleAdd, rights::SaleEdit}
                              : saleReturn > 0 ? std::vector<int>{rights::SalesReturnAdd, rights::SalesReturnEdit}
                                               : std::vector<int>{rights::Receipt});
    if (sale > 0 || saleReturn > 0) {
        const Owner owner = sale > 0 ? LoadOwner(c, "sell", "SellId", sale) : LoadOwner(c, "sellback", "SellBackID", saleReturn);
        if (ctx.op->userType == "营业员" && owner.store != ctx.op->storeId)
            throw Refusal("营业员只能收取本店单据的款项！", 403);
        r.Set("CustomerID", owner.customer ? Value(owner.customer) : Value());
        const char* column = sale > 0 ? "SID" : "SBID";
        if (!c.Query(std::string("SELECT 1 FROM recieve WHERE ") + column + " = @s AND RecieveID <> @id",
                     {{"s", sale > 0 ? sale : saleReturn}, {"id", r.id}}).rows.empty())
            throw Refusal(sale > 0 ? "该销售单已经收款，不能重复收款！" : "该退货单已经退款，不能重复退款！");
    } else if (IdOf(r, "CustomerID") <= 0) {
        throw Refusal("客户不能为空！");
    } else if (c.Query("SELECT 1 FROM customer WHERE CustomerId = @c", {{"c", IdOf(r, "CustomerID")}}).rows.empty()) {
        throw Refusal("客户不存在：" + std::to_string(IdOf(r, "CustomerID")), 422);
    }

    // What the rules read: the sale's amount and what it leaves due, what the return's refund may pay back, the
    // points rate, the operator's right to a correction.
    const bills::TReceiptAmounts amounts = AmountsOf(r);
    bills::TReceiptDocument document;
    document.ReceiptsRight = ctx.op->HasRight(rights::Receipt);
    if (amounts.Pile != 0 || amounts.PileMoney != Currency()) document.PointsPerYuan = PointsPerYuan(c);
    if (sale > 0) {
        document.SaleAmount = SaleAmount(c, sale);
        document.Due = Currency::FromDouble(SaleReceiptDue(c, sale));
    }
    if (saleReturn > 0) document.Due = Currency::FromDouble(RefundDue(c, saleReturn));
    Settle(r, bills::SettleReceipt(kind, amounts, document));
    CheckBankOfShop(c, r);
    // Born audited; an edited receipt (un-audited, or it could not be edited) stays as it was.
    r.Set("IAuditing", Value(int64_t{stored ? stored->auditing : 1}));
    r.Set("iFlag", Value(int64_t{0}));
    r.Set("cUserName", Value(ctx.op->name));

    // The member comes from the card, never from the id the client sends.
    const double cardMoney = Num(r.Get("ICardMoney"));
    const double pile = Num(r.Get("IPile"));
    const std::string cardId = Trim(Text(r.Get("CardId")));
    const std::string vipCard = Trim(Text(r.Get("VipCardId")));
    const std::optional<Member> cardOwner = FindMember(c, cardId);
    const std::optional<Member> pileOwner = FindMember(c, vipCard);
    if (cardMoney > 0.0001 && !cardOwner) throw Refusal(bills::kCardIdMissing);
    if ((pile > 0.0001 || Num(r.Get("IPileMoney")) > 0.0001) && !pileOwner) throw Refusal(bills::kVipCardWrong);
    std::vector<Member> spenders;
    if (cardMoney > 0.0001) spenders.push_back(*cardOwner);
    if (pile > 0.0001 && (spenders.empty() || spenders.front().id != pileOwner->id)) spenders.push_back(*pileOwner);
    if (bills::AsksConsumptionPassword(kind)) CheckConsumptionPassword(ctx, throttle, spenders);
    if (const auto& owner = pileOwner ? pileOwner : cardOwner) r.Set("vipmainid", Value(owner->id));
    else if (!vipCard.empty() || !cardId.empty()) throw Refusal(bills::kCardInvalid);

    const int64_t id = StoreReceipt(c, r);
    BookReceiptSpending(c, id, ctx.op->name, true);
    // The sale carries what it received, also when it is audited and its own save is closed to the till.
    if (sale > 0) RefreshSaleAccount(c, "sell", sale);
    if (saleReturn > 0) RefreshSaleAccount(c, "sellback", saleReturn);
    tx.Commit();
    return Reply().Value("id", std::to_string(id));
}

}  // namespace

void RegisterTill(svc::HttpService& service) {
    // Which of these rights is needed follows from the receipt (below); a caller with none is refused first.
    auth::LoginThrottle& throttle = service.memberPasswordThrottle();
    service.routes().Add("DALURL_Recieve_InsertOrUpdate", [&throttle](Context& ctx) { return SaveReceipt(ctx, throttle); },
                         {rights::SaleAdd, rights::SaleEdit, rights::SalesReturnAdd, rights::SalesReturnEdit, rights::Receipt});
}

}  // namespace procs
