#pragma once

// The one chart request of the VIX and futures contexts: the whole chart document of one symbol,
// or why there is none. Reading bars out of it is each caller's own business.

#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace halvorn {

// GET <origin>/v8/finance/chart/<symbol>?<query>. Symbol and query go into the address as given:
// callers pass only the contexts' own constants ("^VIX", "NQ=F", their query texts). Fails with
// Network (no response), Http (status outside 2xx, body unread), Parse (body unreadable or not
// JSON) or the chart's own error object.
DataResult<nlohmann::json> fetch_context_chart(HttpClient const& client, std::string_view symbol,
    std::string_view query, std::string_view origin = YAHOO_CHART_BASE_URL);

}
