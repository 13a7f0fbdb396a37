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

// What a table holds, as the users call it ("销售单" for sell and its lines); the table's name when unknown.
std::string TableCaption(const std::string& table);

}  // namespace entities
