/*
 * Builds a stored-procedure call as a chain of typed parameters and sends it to the server
 * scripts. Each send packs the parameters into a parameter dataset, appends a row named cmdname
 * holding the procedure name, and posts it to either the select or the execute script.
 * CallTableOuts also reads output values back from the reply by name.
 */
#include "dal/SpCall.h"

#include "gateway/ParamDataSet.h"
#include "core/TextUtil.h"
#include "gateway/NetRequest.h"
#include "gateway/WebHelper.h"

namespace {
const char* const kSelectFromSp = "DALURL_ServerScript_SelectFromSP";
const char* const kExecuteSp = "DALURL_ServerScript_ExecuteSP";
}  // namespace

TSpCall& TSpCall::Str(const std::string& name, const std::string& value, int size) {
    params_.Add(name, FieldType::String, TParamType::Input, Value(value), size);
    return *this;
}

TSpCall& TSpCall::Int(const std::string& name, int value) {
    params_.Add(name, FieldType::Integer, TParamType::Input, Value(value));
    return *this;
}

TSpCall& TSpCall::Float(const std::string& name, double value) {
    params_.Add(name, FieldType::Float, TParamType::Input, Value(value));
    return *this;
}

TSpCall& TSpCall::Date(const std::string& name, TDateTime value, std::string_view pattern) {
    // Dates travel as text in the given pattern, even though the parameter is typed DateTime.
    params_.Add(name, FieldType::DateTime, TParamType::Input, Value(FormatDateTime(pattern, value)));
    return *this;
}

TSpCall& TSpCall::OutFloat(const std::string& name) {
    // Output parameters are sent with a placeholder, 0 or empty text, for the server to fill.
    params_.Add(name, FieldType::Float, TParamType::Output, Value(0));
    return *this;
}

TSpCall& TSpCall::OutStr(const std::string& name) {
    params_.Add(name, FieldType::String, TParamType::Output, Value(std::string()));
    return *this;
}

std::unique_ptr<TDataSet> TSpCall::Table() {
    auto table = std::make_unique<TParamDataSet>();
    table->SetData(ParamsToPacket(params_));
    // The procedure name is added to the fresh table, not to params_, so the same call can be sent
    // again.
    AppendParamRow(*table, "cmdname", "", "", 0, procName_, std::nullopt);
    return table;
}

TDataPacket TSpCall::Select() {
    auto table = Table();
    return TWebHelper::SelectData(kSelectFromSp, table.get());
}

void TSpCall::SelectSets(TDataSet* ds0, TDataSet* ds1) {
    auto table = Table();
    TWebHelper::SelectDataSets(kSelectFromSp, table.get(), ds0, ds1);
}

void TSpCall::Execute() {
    auto table = Table();
    TWebHelper::Execute(kExecuteSp, table.get());
}

double TSpCall::CallOutFloat(const std::string& outName) {
    // A missing output and text that does not parse both give 0.
    const std::optional<std::string> text = CallOuts({outName})[0];
    double v = 0;
    return text && ParseDouble(*text, v) ? v : 0;
}

std::vector<std::optional<std::string>> TSpCall::CallOuts(const std::vector<std::string>& outNames) {
    TDataPacket unused;
    return CallTableOuts(unused, outNames);
}

std::vector<std::optional<std::string>> TSpCall::CallTableOuts(TDataPacket& ds0, const std::vector<std::string>& outNames) {
    auto table = Table();
    TNetRequest request;
    request.SetParams(table->Data());
    request.Execute(kExecuteSp);
    // The first result set is copied out even when the caller discards it, as CallOuts does.
    ds0 = request.GetPacket("ds0");
    std::vector<std::optional<std::string>> values;
    for (const std::string& name : outNames) {
        // Each name is looked up in the reply. An inactive reply or an absent name gives an empty
        // optional in its place, so the results stay aligned with outNames.
        if (request.Reply.Active() && request.Reply.FindRow(name))
            values.emplace_back(request.Reply.FieldByName("value").AsString());
        else
            values.emplace_back();
    }
    return values;
}

// The first and last second of the date's day as text, e.g. "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd
// 23:59:59".
std::string FirstDayText(TDateTime date) { return FormatDateTime("yyyy-MM-dd 00:00:00", date); }
std::string LastDayText(TDateTime date) { return FormatDateTime("yyyy-MM-dd 23:59:59", date); }
