#pragma once
// One call to the data web service: a parameter table posted synchronously to BaseUrl + the route's
// path, and the reply table read back.
#include <optional>
#include <string>

#include "core/DataPacket.h"
#include "gateway/ParamDataSet.h"
#include "gateway/ReplyDataSet.h"
#include "gateway/ReplyReceiver.h"

// Transport limits, so a dead host raises instead of holding the till for ever.
struct TNetTimeouts {
    long ConnectMs = 10000;
    long TotalMs = 120000;
    // A read the service refuses as busy before running it (503 with Retry-After) is sent again up to this many
    // times before its refusal is raised.
    int BusyResends = 4;
};
// Limits set here win; with none set (nullopt) they come from the "dumoconfig.txt" keys
// NetConnectTimeout and NetTimeout (seconds), else the defaults above.
void SetNetTimeouts(const std::optional<TNetTimeouts>& timeouts);
TNetTimeouts GetNetTimeouts();

extern const char* const kNetConnectError;   // "网络错误，连接服务器失败！"
extern const char* const kNetReplyError;     // "网络错误，返回数据不正确！\r一般退出本软件，..."

// The request body for a parameter table's XML text: "=" + URL encoding of its base64 (a form with
// one field whose name is empty).
std::string EncodeRequestBody(const std::string& xmlText);

class TNetRequest {
public:
    TNetRequest();
    virtual ~TNetRequest();
    TNetRequest(const TNetRequest&) = delete;
    TNetRequest& operator=(const TNetRequest&) = delete;

    TParamDataSet Params;
    TReplyDataSet Reply;

    void AddParam(const std::string& name, const std::string& value);
    // The packet with its change log merged (the rows as edited), as base64 of its UTF-8 XML text.
    void AddPacketParam(const std::string& name, const TDataPacket& packet);
    void SetParams(const TDataPacket& packet);           // the whole parameter table as it stands
    std::string GetParamsXml();
    // The POST itself; raises kNetConnectError on a transport failure, the service's refusal text
    // for a refusal, kNetReplyError for any other reply that is no XML. The reply's text comes back with
    // its tables taken out as they arrived (see TReplyReceiver); they are kept for the getters below.
    // resendWhenBusy (a read only): a busy refusal that says when to come again (503 with Retry-After) is sent
    // again a few times after a short pause, longer each time, before its refusal is raised.
    std::string HttpPost(const std::string& path, const std::string& xmlText, bool resendWhenBusy = false);
    // Raises kRouteTableError before any traffic when the route has no usable path. The reply is read
    // through the getters below (it can be tens of megabytes: no copy of its text is handed back). A read the
    // service turned away as busy is sent again as HttpPost says; a write never is.
    void Execute(const std::string& routeName);
    // Reads a whole reply text as Execute reads the one it receives.
    void ReadReply(std::string_view text);

    // Reply rows by name without regard to case (empty name: the current row). A found row becomes
    // the current row. Empty (or the null packet) when the reply is closed, empty or lacks the row.
    std::string GetValue(const std::string& name = {});
    std::string GetText(const std::string& name = {});
    TDataPacket GetPacket(const std::string& name = {});
    TDataPacket GetReplyPacket() const;

private:
    void Load(std::string&& markedText);
    // The table of the current reply row; null when the row has none.
    const TReplyReceiver::Table* CurrentTable();

    std::vector<TReplyReceiver::Table> tables_;
};
