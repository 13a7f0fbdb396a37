/*
 * Caches the session's option switches: a TDalOption loads the open rows of toption when built,
 * and IsOn finds a number in that dataset. SetDalOption keeps ownership in a function-local static
 * and publishes the raw pointer in DalOption.
 */
#include "dal/DalOption.h"

#include "dal/DalStock.h"
#include "dal/DalWeb.h"

TDalOption* DalOption = nullptr;

namespace {
std::unique_ptr<TDalOption>& OwnedOption()
{
    // Holding the object here keeps DalOption valid until the next SetDalOption, which destroys
    // the previous cache.
    static std::unique_ptr<TDalOption> owned;
    return owned;
}
}  // namespace

TDalOption::TDalOption() { Reload(); }

bool TDalOption::IsOn(int optionId)
{
    if (!OptionData.Active()) return false;
    if (!OptionData.Locate("OptionId", Value(optionId))) return false;
    return OptionData.FieldByName("BValue").AsBoolean();
}

void TDalOption::Reload()
{
    OptionData.SetData(DalSelectSql("select OptionId,BValue from toption where IsNull(IsClosed, 0) = 0 order by OptionId"));
}

void TDalOption::UpdateOptions() { DalExecute(kExecuteSPRoute, {{"cmdname", "usp_Option_Update;1"}}); }

void SetDalOption(std::unique_ptr<TDalOption> option)
{
    OwnedOption() = std::move(option);
    DalOption = OwnedOption().get();
}

void CreateDalOption() { SetDalOption(std::make_unique<TDalOption>()); }
