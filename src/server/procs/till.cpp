#include "server/procs/till.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <strings.h>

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

// Money columns of a receipt: the tenders not negative (a refund is a receipt of type "退款" with positive
// amounts), except the one amount of a sale's receipt that takes it alone: the wholesale receipt's correction
// below zero, which is the receipts' (right 60) to make. Its window books that amount by the way chosen: as
// cash when the way is the cash (现金), else as the bank amount of the bank named. A till payment, which takes
// other tenders beside it, takes none below zero. The cash of a sale is checked with its sale
// (CheckSaleCashOut).
constexpr const char* kTenders[] = {"IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney", "IPile"};
constexpr const char* kNegativeAmount = "金额不能为负数！请检查输入是否有误！";

// Whether the receipt takes this tender and no other.
bool Alone(const PostedReceipt& r, std::string_view tender) {
    for (const char* other : {"ICashMoney", "IBankMoney", "ICardMoney", "ITicketMoney", "IPileMoney", "IPile"})
        if (tender != other && std::fabs(Num(r.Get(other))) > 0.0001) return false;
    return true;
}
bool BankAlone(const PostedReceipt& r) { return Alone(r, "IBankMoney"); }

void CheckAmounts(const Context& ctx, const PostedReceipt& r, bool ofSale) {
    const bool correction = ofSale && BankAlone(r);
    for (const char* tender : kTenders)
        if (Num(r.Get(tender)) < -0.0001 && !(correction && std::string_view(tender) == "IBankMoney"))
            throw Refusal(kNegativeAmount);
    if (correction && Num(r.Get("IBankMoney")) < -0.0001 && !ctx.op->HasRight(rights::Receipt))
        throw Refusal(bills::kNegativeReceiptNeedsRight, 403);
}

// What a receipt of a sale is: money taken ("收款"); money given back goes with a return, whose receipt is a
// refund ("退款"), or with a customer's refund under the receipts' right. A posted type that says otherwise is
// refused; none means the one of its document.
std::string TypeOf(const std::string& posted, int64_t sale, int64_t saleReturn) {
    if (sale > 0) {
        if (!posted.empty() && posted != "收款") throw Refusal("销售单的收款单只能收款！退款请通过销售退货单办理。");
        return "收款";
    }
    if (saleReturn > 0) {
        if (!posted.empty() && posted != "退款") throw Refusal("销售退货单的退款单只能退款！");
        return "退款";
    }
    if (!posted.empty() && posted != "收款" && posted != "退款") throw Refusal("单据类型只能是“收款”或“退款”！", 400);
    return posted;
}

// A return's refund is paid out as its window pays it, in cash or through a bank: nothing goes back onto a
// member's card, in points or as a voucher (a clerk's refund put 990,000 of stored value on a card).
void RefuseRefundOntoCards(const PostedReceipt& r) {
    const struct {
        const char* column;
        const char* caption;
    } kNotRefunded[] = {{"ICardMoney", "储值支付"}, {"IPile", "积分"}, {"IPileMoney", "积分折现"}, {"ITicketMoney", "代金券"}};
    for (const auto& t : kNotRefunded)
        if (std::fabs(Num(r.Get(t.column))) > 0.0001)
            throw Refusal(std::string("销售退货单只能以现金或银行退款，不能有") + t.caption + "（" + t.column + "）金额！");
}

// The tenders that something stands behind: the points turned into money are worth what the shop's rate
// makes of them, and the stored value, the voucher and the points of a sale's receipt pay no more than the
// sale's amount, each or together (the rest of a voucher is not paid out in cash).
void CheckBackedTenders(db::Connection& c, const PostedReceipt& r, int64_t sale) {
    const double pile = Num(r.Get("IPile")), pileMoney = Num(r.Get("IPileMoney"));
    if (pile > 0.0001 || pileMoney > 0.0001) {
        const db::ResultSet rate =
            c.Query("SELECT itemvalue FROM myset WHERE gpcode = '101' AND itemcode = 'pile_money_rate'");
        const double perYuan = bills::PointsPerYuan(rate.rows.empty() ? std::string() : Text(rate.rows[0][0]));
        const Currency worth = bills::PointsMoney(pile, perYuan);
        if (Currency::FromDouble(pileMoney) != worth) {
            char text[160];
            std::snprintf(text, sizeof text, "积分折现金额不正确！%g 积分只能折现 %s 元", pile, worth.ToString().c_str());
            throw Refusal(text);
        }
    }
    if (sale <= 0) return;
    const db::ResultSet rs = c.Query("SELECT iMoney FROM sell WHERE SellId = @s", {{"s", sale}});
    const double due = std::max(0.0, rs.rows.empty() ? 0 : Num(rs.rows[0][0]));
    double backed = 0;
    for (const char* tender : {"ICardMoney", "ITicketMoney", "IPileMoney"}) {
        backed += Num(r.Get(tender));
        if (Num(r.Get(tender)) - due > 0.0001 || backed - due > 0.0001)
            throw Refusal("金额超过应收金额！请检查输入是否有误！");
    }
}

// Refuses an amount above what is due (half a fen over is rounding), the refusal saying what is due.
void RefuseAboveDue(double amount, double due, const char* format) {
    if (amount <= due + 0.005) return;
    char text[128];
    std::snprintf(text, sizeof text, format, due);
    throw Refusal(text);
}

// A sale whose lines come to less than nothing (goods brought back at the till) pays the difference out in
// cash: its receipt's cash and total may be negative, down to the sale's own amount and no further. Below
// that, a sale's receipt comes to less than nothing only as the wholesale receipt's correction, its one
// amount alone with its way (cash paid as 现金, or the bank amount checked with CheckAmounts), under the
// receipts' right. Any other receipt takes no negative cash.
void CheckSaleCashOut(const Context& ctx, db::Connection& c, const PostedReceipt& r, int64_t sale) {
    const double cash = Num(r.Get("ICashMoney")), total = Num(r.Get("IMoney"));
    if (cash >= -0.0001 && total >= -0.0001) return;
    if (sale <= 0) throw Refusal(kNegativeAmount);
    if (cash >= -0.0001) return;
    const db::ResultSet rs = c.Query("SELECT iMoney FROM sell WHERE SellId = @s", {{"s", sale}});
    const double amount = rs.rows.empty() ? 0 : Num(rs.rows[0][0]);
    const bool paysOut = amount < -0.0001;
    if (paysOut && cash >= amount - 0.005 && total >= amount - 0.005) return;
    const bool correction = Alone(r, "ICashMoney") && Trim(Text(r.Get("cBankName"))) == bills::kCashAccount;
    if (correction && ctx.op->HasRight(rights::Receipt)) return;
    if (paysOut) {
        char text[128];
        std::snprintf(text, sizeof text, "退款金额不能超过应退金额：%.2f", -amount);
        throw Refusal(text);
    }
    if (correction) throw Refusal(bills::kNegativeReceiptNeedsRight, 403);
    throw Refusal(kNegativeAmount);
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
            throw Refusal("消费密码错误，请重新输入！");
        }
        throttle.Succeeded(member, ctx.request.peer);
    }
}

// A receipt of a sale, of a sales return (a refund) or of a customer account, with what it spends from the
// member's stored value and points. The service decides what the client could forge: a new receipt is born
// audited with iFlag 0 (an edited one keeps its state), its customer and its kind are its document's, its
// tenders are stored to the fen and its total is their sum, a sale's receipt takes no more than is due, and an
// audited receipt is not changed (it is un-audited first, under the receipts' right).
Reply SaveReceipt(Context& ctx, auth::LoginThrottle& throttle) {
    if (!ctx.op) throw Refusal(svc::kTokenExpiredText, 401);
    PostedReceipt r = ReadReceipt(ctx.request.packet("ds0", "recieve"));
    RoundTendersToCents(r);
    if (IdOf(r, "SBID") > 0) RefuseRefundOntoCards(r);
    CheckAmounts(ctx, r, IdOf(r, "SID") > 0);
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
    const std::string type = TypeOf(Trim(Text(r.Get("RecieveType"))), sale, saleReturn);
    if (!type.empty()) r.Set("RecieveType", Value(type));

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
    // The total is the sum of the tenders, whatever the packet says.
    r.Set("IMoney", Value(TenderTotal(r)));
    if (sale == 0 && saleReturn == 0)
        if (std::string none = bills::NoAmountRefusal(type, TenderTotal(r)); !none.empty()) throw Refusal(none);
    CheckSaleCashOut(ctx, c, r, sale);
    CheckBackedTenders(c, r, sale);
    // A sale's receipt takes no more than the payment windows offer for it: nothing at the till is stored as
    // received beyond what is due.
    if (sale > 0) RefuseAboveDue(Num(r.Get("IMoney")), SaleReceiptDue(c, sale), "收款合计超过应收金额！应收金额：%.2f");
    // A refund pays back one amount the way named in cBankName: paid as "现金" it is cash, stored and reported
    // as cash, not as money out of a bank account of that name. (The one-amount windows settle it so themselves;
    // any other bank amount names a bank of the shop's.)
    if (saleReturn > 0 && BankAlone(r) && Trim(Text(r.Get("cBankName"))) == bills::kCashAccount) {
        r.Set("ICashMoney", r.Get("IBankMoney"));
        r.Set("IBankMoney", Value());
    }
    CheckBankTender(c, r);
    // A refund pays back no more than the refund window offers for the return (bills::RefundLimit).
    if (saleReturn > 0) RefuseAboveDue(Num(r.Get("IMoney")), RefundDue(c, saleReturn), "退款金额不能超过应退金额：%.2f");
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
    if (cardMoney > 0.0001 && !cardOwner) throw Refusal("储值支付需要输入储值卡号！");
    if ((pile > 0.0001 || Num(r.Get("IPileMoney")) > 0.0001) && !pileOwner) throw Refusal("会员卡号错误！");
    std::vector<Member> spenders;
    if (cardMoney > 0.0001) spenders.push_back(*cardOwner);
    if (pile > 0.0001 && (spenders.empty() || spenders.front().id != pileOwner->id)) spenders.push_back(*pileOwner);
    if (type != "退款") CheckConsumptionPassword(ctx, throttle, spenders);   // a refund gives back
    if (const auto& owner = pileOwner ? pileOwner : cardOwner) r.Set("vipmainid", Value(owner->id));
    else if (!vipCard.empty() || !cardId.empty()) throw Refusal("会员卡号无效,请检查是否输入错误!");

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
