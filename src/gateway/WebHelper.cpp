/*
 * Wraps TNetRequest for each shape of server call. Each function builds one request and adds its
 * parameters: name/value rows, an "id", or packets named "ds0", "ds1", and so on. It then runs the
 * route and reads the reply as the main packet, the packets "ds0" to "ds2", or a single value.
 * PairsToPacket and ParamsToPacket turn "a=1&b=2" text and TParams into parameter tables.
 */
#include "gateway/WebHelper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "gateway/NetRequest.h"
#include "gateway/ParamDataSet.h"
#include "core/TextUtil.h"

namespace {

void SendRows(TNetRequest& request, TDataSet* params)
{
    // A null set sends no parameters; otherwise every row's name and value are sent, in row order.
    if (!params) return;
    TField& name = params->FieldByName("name");
    TField& value = params->FieldByName("value");
    for (params->First(); !params->Eof(); params->Next()) request.AddParam(name.AsString(), value.AsString());
}

int ToInteger(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    const char* start = text.c_str() + p;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX || *start == ' ')
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

TDataPacket SelectByPairs(const std::string& route, const std::string& pairs)
{
    TDataSet params;
    params.SetData(PairsToPacket(pairs));
    return TWebHelper::SelectData(route, &params);
}

}  // namespace

TDataPacket TWebHelper::SelectData(const std::string& route, TDataSet* params)
{
    TNetRequest request;
    SendRows(request, params);
    request.Execute(route);
    return request.GetPacket();
}

TDataPacket TWebHelper::SelectDataByPairs(const std::string& route, const std::string& pairs)
{
    return SelectByPairs(route, pairs);
}

std::string TWebHelper::Execute(const std::string& route, TDataSet* params)
{
    TNetRequest request;
    SendRows(request, params);
    request.Execute(route);
    return request.GetValue();
}

std::string TWebHelper::ExecuteByPairs(const std::string& route, const std::string& pairs)
{
    TDataSet params;
    params.SetData(PairsToPacket(pairs));
    return Execute(route, &params);
}

TDataPacket TWebHelper::SelectDataSets(const std::string& route, TDataSet* params, TDataSet* target0,
                                       TDataSet* target1, TDataSet* target2)
{
    TNetRequest request;
    SendRows(request, params);
    request.Execute(route);
    // Up to three targets, filled from "ds0", "ds1" and "ds2"; a null target is skipped.
    TDataSet* targets[] = {target0, target1, target2};
    for (int i = 0; i < 3; ++i)
        if (targets[i]) targets[i]->SetData(request.GetPacket("ds" + std::to_string(i)));
    return request.GetPacket();
}

std::vector<TDataPacket> TWebHelper::SelectDataArray(const std::string& route, TDataSet* params)
{
    TNetRequest request;
    SendRows(request, params);
    request.Execute(route);
    int count = 0;
    if (request.Reply.Active()) {
        const int column = request.Reply.FieldByName("name").Index();
        for (int row = 0; row < request.Reply.RecordCount(); ++row) {
            // Counts reply rows whose name starts with "ds" in any case; with rows ds0, ds1 and
            // ds2, three packets are fetched below, by number from "ds0".
            count += StartsWithNoCase(request.Reply.CellAt(row, column).AsString(), "ds");
        }
    }
    std::vector<TDataPacket> packets;
    for (int i = 0; i < count; ++i) packets.push_back(request.GetPacket("ds" + std::to_string(i)));
    return packets;
}

TDataPacket TWebHelper::GetById(const std::string& route, int id)
{
    TNetRequest request;
    request.AddParam("id", std::to_string(id));
    request.Execute(route);
    return request.GetPacket();
}

std::vector<TDataPacket> TWebHelper::GetByIdArray(const std::string& route, int id)
{
    TNetRequest request;
    request.AddParam("id", std::to_string(id));
    request.Execute(route);
    // Always three packets, whatever the reply holds.
    return {request.GetPacket("ds0"), request.GetPacket("ds1"), request.GetPacket("ds2")};
}

bool TWebHelper::DeleteById(const std::string& route, int id)
{
    TNetRequest request;
    request.AddParam("id", std::to_string(id));
    request.Execute(route);
    // Returns true whenever Execute returns.
    return true;
}

int TWebHelper::PostData(const std::string& route, const TDataPacket& packet)
{
    return PostData(route, packet, {});
}

int TWebHelper::PostData(const std::string& route, const TDataPacket& packet,
                         const std::vector<std::pair<std::string, std::string>>& params)
{
    TNetRequest request;
    request.AddPacketParam("ds0", packet);
    for (const auto& [name, value] : params) request.AddParam(name, value);
    request.Execute(route);
    // The reply's single value, read as an int by ToInteger.
    return ToInteger(request.GetValue());
}

int TWebHelper::PostDataArray(const std::string& route, const std::vector<TDataPacket>* packets)
{
    // A null list gives 0 and sends no request.
    if (!packets) return 0;
    TNetRequest request;
    for (size_t i = 0; i < packets->size(); ++i) request.AddPacketParam("ds" + std::to_string(i), (*packets)[i]);
    request.Execute(route);
    return ToInteger(request.GetValue());
}

TDataPacket TWebHelper::CallRaw(const std::string& route, TDataSet* params)
{
    TNetRequest request;
    // The whole parameter table is set as it stands, not sent row by row, and the whole reply
    // packet comes back.
    if (params) request.SetParams(params->Data());
    request.Execute(route);
    return request.GetReplyPacket();
}

TDataPacket PairsToPacket(const std::string& pairs)
{
    TParamDataSet table;
    for (const std::string& item : SplitDelimitedText(pairs, '&')) {
        size_t eq = item.find('=');
        // "a=1&b=2" gives rows a/1 and b/2; an item without '=' or with a blank key is skipped,
        // and the key is trimmed while the value is not.
        std::string key(eq == std::string::npos ? std::string_view() : TrimBlanks(std::string_view(item).substr(0, eq)));
        if (key.empty()) continue;
        AppendParamRow(table, key, "", "1", 0, item.substr(eq + 1), std::nullopt);
    }
    return table.Data();
}

TDataPacket ParamsToPacket(const TParams& params)
{
    TParamDataSet table;
    for (const TParam& p : params) {
        std::optional<std::string> value;
        // A null parameter value is passed as no value, not as an empty string.
        if (!p.Value.IsNull()) value = p.Value.AsString();
        AppendParamRow(table, p.Name, std::to_string(FieldTypeOrdinal(p.DataType)),
                       std::to_string(static_cast<int>(p.ParamType)), p.Size, value, std::nullopt);
    }
    return table.Data();
}

TDataPacket GetTableStruct(const std::string& tableName)
{
    TNetRequest request;
    request.AddParam("TableName", tableName);
    request.Execute("DALURL_DBService_GetTableStruct");
    return request.GetPacket();
}
