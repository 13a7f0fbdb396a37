#pragma once
// The master-data routes: the generic operations of every entity definition and the few routes whose
// shape is the entity's own (colour groups, field lists, barcodes by goods code, photos).
#include "server/entities/EntityDef.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace entities {

void Register(svc::HttpService& service);

// Packet of a result set (declared field types), as the replies carry it.
TDataPacket ToPacket(const db::ResultSet& rs);

}  // namespace entities
