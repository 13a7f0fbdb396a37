#pragma once
// Small pieces every document and settings route shares: the caller and its rights, the rows of a posted
// packet, and registering a route under its list path.
#include <utility>

#include "DataSet.h"
#include "http/RouteList.h"
#include "http/Service.h"

namespace documents {

inline const svc::Operator& Caller(const svc::Context& ctx) {
    if (!ctx.op) throw svc::Refusal(svc::kTokenExpiredText, 401);
    return *ctx.op;
}

inline void Require(const svc::Context& ctx, int right) {
    if (!Caller(ctx).HasRight(right)) throw svc::Refusal(svc::kNoRightText, 403);
}

// Posted rows as edited (rows the client deleted are not in the view).
template <class F>
void ForEachRow(const TDataPacket& packet, F&& f) {
    if (packet.IsNull()) return;
    TDataSet ds;
    ds.SetData(packet);
    if (!ds.Active()) return;
    for (ds.First(); !ds.Eof(); ds.Next()) f(ds);
}

inline void AddRoute(svc::Registry& r, const std::string& name, svc::Handler h) {
    svc::RouteDef def;
    def.name = name;
    def.path = svc::RoutePath(name);
    def.handler = std::move(h);
    r.Add(std::move(def));
}

}  // namespace documents
