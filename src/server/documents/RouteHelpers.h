#pragma once
// Small pieces every document and settings route shares: the caller and its rights, the rows of a posted
// packet, and registering a route under its list path.
#include <utility>

#include "core/DataSet.h"
#include "server/http/RouteList.h"
#include "server/http/Service.h"

namespace documents {

inline const svc::Operator& Caller(const svc::Context& ctx) {
    if (!ctx.op) throw svc::Refusal(svc::kTokenExpiredText, 401);
    return *ctx.op;
}

inline void Require(const svc::Context& ctx, int right) {
    if (!Caller(ctx).HasRight(right)) throw svc::Refusal(svc::kNoRightText, 403);
}

using svc::ForEachRow;

}  // namespace documents
