// A receipt's rules without the service: each kind of receipt (a sale's, a return's refund, a customer's receipt
// or refund, a top-up's) with the tenders it carries, what bounds it, how it rounds and what it books. The
// settled amounts and the refusals are worked out by hand from the posted figures.
#include <gtest/gtest.h>

#include <string>

#include "bills/Receipts.h"

namespace {

using bills::TReceiptAmounts;
using bills::TReceiptDocument;
using bills::TReceiptKind;
using bills::TReceiptRefusal;

// Amounts are written as decimal text and parsed into Currency, so expected values compare exactly
// with what is settled.
Currency M(const char* text) { return Currency::Parse(text); }

// Builds the document a receipt is settled against. The default rate of 10 points per yuan makes
// 50 points worth 5 yuan. A false ReceiptsRight is a clerk whose lone negative tender is refused
// as needing the right, as the correction cases show.
TReceiptDocument Document(const char* saleAmount, const char* due, double pointsPerYuan = 10, bool receiptsRight = false) {
    TReceiptDocument d;
    d.SaleAmount = M(saleAmount);
    d.Due = M(due);
    d.PointsPerYuan = pointsPerYuan;
    d.ReceiptsRight = receiptsRight;
    return d;
}

TEST(ReceiptKinds, EachCarriesBoundsRoundsAndBooksItsOwn)
{
    // There are four documents. The sale has 100 fully due. The return's window offers 124.20, so
    // 124.21 is a fen too much. The account has nothing due, so its receipts and refunds carry
    // their own amount. The top-up has 100 received, which cash and bank must match exactly, so 60
    // + 39.99 is refused.
    const TReceiptDocument sale = Document("100", "100");
    const TReceiptDocument refund = Document("0", "124.2");
    const TReceiptDocument account = Document("0", "0");
    const TReceiptDocument received = Document("0", "100");
    struct Case {
        const char* what;
        const char* type;   // the posted type
        // With topUp set, the posted type is skipped and the receipt settles as a top-up.
        // Otherwise the type, with ofSale and ofReturn, picks a sale's receipt or a return's
        // refund. With both false it picks a customer's receipt or refund.
        bool ofSale, ofReturn, topUp;
        TReceiptAmounts posted;
        TReceiptDocument document;
        TReceiptRefusal::TWhy why;   // None: taken
        const char* refusal;         // the refusal's text
        const char *cash, *bank, *total;   // as stored
        int books;                   // the sign the member's stored value and points are booked with (refused: 0,
                                     // unless the booking refuses it)
        double cardBalance = 1e9, pointsHeld = 1e9;
        const char* way = nullptr;   // the account it is booked under, where it is not the one posted
    };
    const TReceiptRefusal::TWhy taken = TReceiptRefusal::None, refused = TReceiptRefusal::Refused;
    // Worked rounding: 10.005 cash becomes 10.01 and 20.004 bank becomes 20, for a total of 30.01,
    // and -30.005 becomes -30.01. A tender of 100.004 against 100 due is taken as 100. Stored
    // value of 100.01, or 60 of it with a 60 voucher, is refused although 600 is due, so those
    // tenders are bounded by the sale amount rather than the due.
    const Case cases[] = {
        // A sale's receipt takes what is due, spending the member's card and points.
        {"a sale paid in cash and by bank", "收款", true, false, false, {.Cash = M("60"), .Bank = M("40"), .Way = "银行卡"},
         sale, taken, "", "60", "40", "100", -1},
        {"a sale's receipt posted without a type", "", true, false, false, {.Cash = M("100")}, sale, taken, "", "100", "0",
         "100", -1},
        {"tenders to the fen, halves away from zero", "收款", true, false, false,
         {.Cash = M("10.005"), .Bank = M("20.004"), .Way = " 银行卡 "}, sale, taken, "", "10.01", "20", "30.01", -1},
        {"negative halves away from zero too", "收款", true, false, false, {.Bank = M("-30.005"), .Way = "银行卡"},
         Document("100", "100", 10, true), taken, "", "0", "-30.01", "-30.01", -1},
        {"a refund posted on a sale", "退款", true, false, false, {.Card = M("998000"), .Way = ""}, sale, refused,
         "销售单的收款单只能收款！退款请通过销售退货单办理。", nullptr, nullptr, nullptr, 0},
        {"cash of ten billion", "收款", true, false, false, {.Cash = M("9999999999")}, sale, refused,
         "收款合计超过应收金额！应收金额：100.00", nullptr, nullptr, nullptr, 0},
        {"a tender within half a fen of what is due", "收款", true, false, false, {.Cash = M("100.004")}, sale, taken, "", "100", "0", "100", -1},
        {"a lone bank correction by a clerk", "收款", true, false, false, {.Bank = M("-30"), .Way = "银行卡"}, sale,
         TReceiptRefusal::NeedsRight, bills::kNegativeReceiptNeedsRight, nullptr, nullptr, nullptr, 0},
        {"a cash correction paid as 现金 by a clerk", "收款", true, false, false, {.Cash = M("-30"), .Way = "现金"}, sale,
         TReceiptRefusal::NeedsRight, bills::kNegativeReceiptNeedsRight, nullptr, nullptr, nullptr, 0},
        {"a cash correction paid as 现金 under the receipts' right", "收款", true, false, false,
         {.Cash = M("-30"), .Way = "现金"}, Document("100", "100", 10, true), taken, "", "-30", "0", "-30", -1},
        {"cash below zero without its way", "收款", true, false, false, {.Cash = M("-30")}, Document("100", "100", 10, true),
         refused, bills::kNegativeTender, nullptr, nullptr, nullptr, 0},
        {"cash below zero beside a bank amount", "收款", true, false, false,
         {.Cash = M("-10"), .Bank = M("110"), .Way = "银行卡"}, sale, refused, bills::kNegativeTender, nullptr, nullptr, nullptr, 0},
        {"a voucher below zero", "收款", true, false, false, {.Cash = M("101"), .Ticket = M("-1")}, sale, refused,
         bills::kNegativeTender, nullptr, nullptr, nullptr, 0},
        {"a sale of goods brought back pays them back", "收款", true, false, false, {.Cash = M("-200")},
         Document("-200", "-200"), taken, "", "-200", "0", "-200", -1},
        {"paying out more than the sale pays back", "收款", true, false, false, {.Cash = M("-250")}, Document("-200", "-200"),
         refused, "退款金额不能超过应退金额：200.00", nullptr, nullptr, nullptr, 0},
        {"stored value above the sale", "收款", true, false, false, {.Card = M("100.01")}, Document("100", "600"), refused,
         bills::kTenderAboveDue, nullptr, nullptr, nullptr, 0},
        {"stored value and a voucher above the sale together", "收款", true, false, false,
         {.Card = M("60"), .Ticket = M("60")}, Document("100", "600"), refused, bills::kTenderAboveDue, nullptr, nullptr,
         nullptr, 0},
        {"points money above their worth", "收款", true, false, false, {.PileMoney = M("50"), .Pile = 50}, sale, refused,
         "积分折现金额不正确！50 积分只能折现 5 元", nullptr, nullptr, nullptr, 0},
        {"points at their worth", "收款", true, false, false, {.Cash = M("95"), .PileMoney = M("5"), .Pile = 50}, sale,
         taken, "", "95", "0", "100", -1},
        {"a bank amount under the cash", "收款", true, false, false, {.Bank = M("100"), .Way = " 现金"}, sale, refused,
         bills::kBankTenderNeedsBank, nullptr, nullptr, nullptr, 0},
        {"stored value beyond the card's balance", "收款", true, false, false, {.Cash = M("50"), .Card = M("50")}, sale,
         refused, bills::kCardBalanceShort, nullptr, nullptr, nullptr, -1, 30},
        {"points beyond the member's", "收款", true, false, false, {.Cash = M("40"), .PileMoney = M("60"), .Pile = 600},
         sale, refused, "积分不足！会员 V1 的积分是：500", nullptr, nullptr, nullptr, -1, 1e9, 500},
        // A return's refund is paid out in cash or through a bank, and books nothing on a member.
        {"a refund's one amount paid as 现金 is cash", "退款", false, true, false, {.Bank = M("40"), .Way = "现金"}, refund,
         taken, "", "40", "0", "40", 0},
        {"a refund through a bank", "", false, true, false, {.Bank = M("20"), .Way = "工商银行"}, refund, taken, "", "0", "20",
         "20", 0},
        {"a receipt taking money on a return", "收款", false, true, false, {.Cash = M("50")}, refund, refused,
         "销售退货单的退款单只能退款！", nullptr, nullptr, nullptr, 0},
        {"stored value and points onto a card", "退款", false, true, false,
         {.Card = M("990000"), .PileMoney = M("10000"), .Pile = 100000}, Document("0", "1000000"), refused,
         "销售退货单只能以现金或银行退款，不能有储值支付（ICardMoney）金额！", nullptr, nullptr, nullptr, 0},
        {"points onto a card", "退款", false, true, false, {.Pile = 100000}, refund, refused,
         "销售退货单只能以现金或银行退款，不能有积分（IPile）金额！", nullptr, nullptr, nullptr, 0},
        {"points money", "退款", false, true, false, {.PileMoney = M("100")}, refund, refused,
         "销售退货单只能以现金或银行退款，不能有积分折现（IPileMoney）金额！", nullptr, nullptr, nullptr, 0},
        {"a voucher", "退款", false, true, false, {.Ticket = M("5")}, refund, refused,
         "销售退货单只能以现金或银行退款，不能有代金券（ITicketMoney）金额！", nullptr, nullptr, nullptr, 0},
        {"a fen above what the window offers", "退款", false, true, false, {.Bank = M("124.21"), .Way = "工商银行"}, refund,
         refused, "退款金额不能超过应退金额：124.20", nullptr, nullptr, nullptr, 0},
        {"a refund below zero", "退款", false, true, false, {.Cash = M("-10")}, refund, refused, bills::kNegativeTender,
         nullptr, nullptr, nullptr, 0},
        // A customer's receipt spends, a customer's refund gives back; either carries an amount.
        {"a customer's receipt of nothing", "收款", false, false, false, {.Cash = M("0.004")}, account, refused,
         "收款金额不能为0，请输入收款金额！", nullptr, nullptr, nullptr, 0},
        {"a customer's refund of nothing", "退款", false, false, false, {}, account, refused, "退款金额不能为0，请输入退款金额！",
         nullptr, nullptr, nullptr, 0},
        {"a customer's receipt without a type", "", false, false, false, {.Cash = M("70")}, account, taken, "", "70", "0",
         "70", -1},
        {"a customer's receipt in points at the shop's rate", "收款", false, false, false,
         {.PileMoney = M("10"), .Pile = 10}, Document("0", "0", 1), taken, "", "0", "0", "10", -1},
        {"a customer's refund onto a card gives back", "退款", false, false, false,
         {.Card = M("20"), .PileMoney = M("3"), .Pile = 30}, account, taken, "", "0", "0", "23", 1, 0, 0},
        {"a customer's document of another type", "付款", false, false, false, {.Cash = M("10")}, account,
         TReceiptRefusal::Malformed, "单据类型只能是“收款”或“退款”！", nullptr, nullptr, nullptr, 0},
        // A top-up's cash and bank are the money received.
        {"a top-up in cash and by bank", "", false, false, true, {.Cash = M("50"), .Bank = M("50"), .Way = "银行卡"},
         received, taken, "", "50", "50", "100", 0},
        {"a top-up in cash under the bank the box showed is the cash's", "", false, false, true,
         {.Cash = M("100"), .Way = "银行卡"}, received, taken, "", "100", "0", "100", 0, 1e9, 1e9, "现金"},
        {"a top-up taken back", "", false, false, true, {.Cash = M("-50")}, Document("0", "-50"), taken, "", "-50", "0", "-50",
         0},
        {"a top-up received short", "", false, false, true, {.Cash = M("60"), .Bank = M("39.99"), .Way = "银行卡"}, received,
         refused, "收款合计（现金 60 + 刷卡 39.99）必须等于实收金额 100！", nullptr, nullptr, nullptr, 0},
        {"money paid in on a top-up taken back", "", false, false, true, {.Cash = M("50")}, Document("0", "-50"), refused,
         "退回储值的收款金额不能为正数！", nullptr, nullptr, nullptr, 0},
        {"cash below zero made up by the bank", "", false, false, true, {.Cash = M("-900"), .Bank = M("1000"), .Way = "银行卡"},
         received, refused, bills::kNegativeTender, nullptr, nullptr, nullptr, 0},
        {"a top-up paid with stored value", "", false, false, true, {.Cash = M("50"), .Card = M("50")}, received, refused,
         "储值充值只能以现金或银行收款，不能有储值支付（ICardMoney）金额！", nullptr, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default-made refusal tests false, so each later step runs only while nothing has
        // refused yet.
        TReceiptRefusal refusal;
        // A top-up has no posted type to read. Every other kind comes from PostedReceiptKind,
        // which can refuse before any amount is looked at, as it does with a refund posted on a
        // sale or 付款 on a customer's document.
        TReceiptKind kind = TReceiptKind::TopUp;
        if (!c.topUp) {
            const bills::TReceiptKindOf of = bills::PostedReceiptKind(c.type, c.ofSale, c.ofReturn);
            kind = of.Kind;
            refusal = of.Refusal;
        }
        // Stays default-made when a refusal comes before settling.
        bills::TReceiptAmounts stored;
        if (!refusal) {
            // SettleReceipt rounds the tenders to the fen and judges their signs, bounds and the
            // clerk's right against the document, answering either a refusal or the amounts to
            // store. Refused cases give no expected amounts, so what it answers for them is never
            // compared.
            const bills::TReceiptVerdict v = bills::SettleReceipt(kind, c.posted, c.document);
            refusal = v.Refusal;
            stored = v.Amounts;
        }
        // What it books, checked against the member's balances as the service checks it.
        if (!refusal && bills::BookingSign(kind) < 0) {
            // The settled card amount is passed as a double, the type of the balance it is
            // compared with.
            std::string shortOf = bills::StoredValueShortRefusal(stored.Card.ToDouble(), c.cardBalance);
            if (shortOf.empty()) shortOf = bills::PointsShortRefusal(stored.Pile, c.pointsHeld, "V1");
            if (!shortOf.empty()) refusal = {TReceiptRefusal::Refused, shortOf};
        }
        // The reason and the text are both compared. A taken receipt must have reason None and
        // empty text, and NeedsRight and Malformed must be told apart from a plain refusal.
        EXPECT_EQ(refusal.Why, c.why) << refusal.Text;
        EXPECT_EQ(refusal.Text, c.refusal);
        // Only cases with expected amounts, the taken ones, check what is stored.
        if (c.cash) {
            EXPECT_EQ(stored.Cash, M(c.cash));
            EXPECT_EQ(stored.Bank, M(c.bank));
            // Total adds every tender, not just cash and bank. Cash of 95 with 5 of points money
            // stores Cash 95, Bank 0 and a total of 100, and a refund of 20 stored value with 3 of
            // points money totals 23.
            EXPECT_EQ(stored.Total(), M(c.total));
        }
        // Where a case names a way, that is the one stored. A top-up of cash alone, posted under
        // 银行卡, is stored under 现金.
        if (c.way) {
            EXPECT_EQ(stored.Way, c.way);
        }
        // The sign is checked for taken receipts and for those refused at booking, which keep
        // their sign of -1. Only a negative sign asks the consumption password, as a sale's or a
        // customer's receipt does. A customer's refund books +1, while a return's refund and a
        // top-up book nothing.
        if (c.why == taken || c.books != 0) {
            EXPECT_EQ(bills::BookingSign(kind), c.books);
            EXPECT_EQ(bills::AsksConsumptionPassword(kind), c.books < 0);
        }
        // Whatever it is posted as, a stored receipt is booked as the kind it was settled as.
        EXPECT_EQ(bills::StoredReceiptKind(bills::RulesOf(kind).Type, kind == TReceiptKind::SalePayment,
                                           kind == TReceiptKind::ReturnRefund, kind == TReceiptKind::TopUp),
                  kind);
    }
}

}  // namespace
