#pragma once
// The field captions that become the print datasets' field aliases. Templates on the server address fields
// by these captions, so the table must not change.
#include <string_view>

#include "core/IniFile.h"

class TStringList;

class TDalMyIniFile : public TIniFile {
public:
    TDalMyIniFile();   // on "Pelsor.ini" in the program folder; its contents are not consulted

    struct TCaption {
        std::string_view FieldName, Caption;
    };
    static constexpr TCaption ReportCaptionTable[67] = {
        {"CCode", "单号"}, {"DDate", "日期"}, {"CUserName", "操作员"}, {"IPay", "付款类型"}, {"VipCardId", "会员卡号"},
        {"EmployName", "营业员"}, {"CMemo", "备注"}, {"CInvCode", "款号"}, {"CInvName", "货品名称"}, {"ColorName", "颜色名称"},
        {"INum", "数量合计"}, {"IPrice", "价格"}, {"IDiscount", "折扣"}, {"IBMoney", "应收金额"}, {"IMoney", "金额"},
        {"ColorId", "颜色ID"}, {"ISprice", "实收单价"}, {"SizeName", "尺码名称"}, {"IDisCount", "折扣"},
        {"ITotalDiscount", "整单折扣"}, {"IRecieveMoney", "收款金额"}, {"IQK", "期初余额"}, {"IYF", "运杂费"},
        {"IEndMoney", "期末余额"}, {"OrderCode", "订单编号"}, {"IEndCanBack", "可退货余额"}, {"DPrintTime", "开票时间"},
        {"BillTypeId", "单据类型"}, {"CCusName", "客户全称"}, {"CCusShortName", "客户简称"}, {"CCusPhone", "客户电话"},
        {"CCusMobile", "客户手机"}, {"SellBillType", "销售类型"}, {"SellSeasonName", "销售季节"}, {"SellBackBillType", "退货类型"},
        {"MemoText", "备注"}, {"ICashMoney", "现金收款"}, {"IBankMoney", "银行收款"}, {"CSummary", "摘要说明"},
        {"CBankName", "银行名称"}, {"IPileMoney", "积分折抵金额"}, {"IPile", "积分"}, {"CardId", "储值卡号"},
        {"ICardMoney", "储值卡金额"}, {"TicketNum", "代金卷号"}, {"ITicketMoney", "代金卷金额"}, {"RecieveType", "收款类型"},
        {"CInvCName", "类别"}, {"CStoName", "仓库商场"}, {"CStoNameOut", "出货仓"}, {"CStoNameIn", "收货仓"},
        {"iPrice1", "预售价1"}, {"iPrice2", "预售价2"}, {"iPrice3", "预售价3"}, {"iPrice4", "预售价4"}, {"cstophone", "仓库电话"},
        {"CStoPhoneOut", "出货仓电话"}, {"CStoPhoneIn", "收货仓电话"}, {"cvenname", "供应商名称"}, {"cvenshortname", "供应商简称"},
        {"cvenphone", "供应商电话"}, {"cvenmobile", "供应商手机"}, {"PurchaseBillType", "采购类型"}, {"iPayName", "付款类型名称"},
        {"PurBackBillType", "采购退货类型"}, {"cStoAddress", "仓库地址"}, {"cStoMemo", "仓库备注"}
    };

    // AList is cleared and filled with the lines FieldName=Caption in table order.
    void GetCaptionTable(TStringList& AList) const;
};
