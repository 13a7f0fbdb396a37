#pragma once
// The document routes of every bill family: GetById (header, lines, size rows), InsertOrUpdate (all three in
// one transaction), DeleteById, the audit routes "DALURL_<bill>_Check" / "_UnCheck" with the stock and
// points they imply, the bill-number counter, and the options the bill windows obey (OptionRoutes.h).
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace documents {

void RegisterDocumentRoutes(svc::HttpService& service);

}  // namespace documents
