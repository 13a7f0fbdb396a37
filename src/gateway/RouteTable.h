#pragma once
// Route names (DALURL_<Entity>_<Operation>) to URL paths. Rows are only appended; the first row of a
// name wins, so the built-in routes cannot be replaced by a server's table.
#include <string>

#include "core/DataSet.h"

class TRouteTable {
public:
    TRouteTable();               // the eight built-in routes
    TDataSet Routes;             // name, value (the path), textvalue (unused)

    // The trimmed path of the first row whose name equals routeName without regard to case; empty
    // when there is none.
    std::string GetPath(const std::string& routeName) const;
    // Appends one row per packet row (columns name and value); EDatabaseError when a column is missing.
    void AddRoutes(const TDataPacket& packet);
};

// The one table of the process, made on first use (never replaced; logins only append).
TRouteTable& RouteTable();

extern const char* const kRouteTableError;   // "路由表错误，请配置正确的路由！"
