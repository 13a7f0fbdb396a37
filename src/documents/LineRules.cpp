#include "documents/LineRules.h"

#include "core/DataSet.h"
#include "dal/DataHelper.h"

namespace documents {

namespace {

std::optional<double> PriceOf(TDataSet& line, const char* name)
{
    const TField* f = line.FindField(name);
    if (!f) return std::nullopt;
    return f->IsNull() ? 0.0 : f->AsFloat();
}

void Write(TDataSet& line, const char* name, const std::optional<double>& value)
{
    if (!value) return;
    if (TField* f = line.FindField(name)) f->SetAsFloat(*value);
}

}  // namespace

bills::TLinePrices LinePrices(TDataSet& line)
{
    bills::TLinePrices p;
    p.Price = PriceOf(line, "iPrice");
    p.SalePrice = PriceOf(line, "iSPrice");
    p.CostPrice = PriceOf(line, "iCPrice");
    if (const TField* d = line.FindField("iDiscount"); d && !d->IsNull() && !d->AsString().empty())
        p.Discount = d->AsFloat();
    return p;
}

void LineMaths(const std::string& header, TDataSet& line, const TRowOptions& options)
{
    const double num = TDataHelper::SumSizeFields(line);
    line.FieldByName("iNum").SetAsFloat(num);
    const bills::TLineAmounts a = bills::LineAmounts(header, LinePrices(line), num, options);
    Write(line, "iBMoney", a.BMoney);
    Write(line, "iCMoney", a.CMoney);
    Write(line, "iMoney", a.Money);
}

}  // namespace documents
