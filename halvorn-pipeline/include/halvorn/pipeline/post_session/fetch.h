#pragma once

// One symbol's 1-minute bars of one New York trading day from the chart service, for the
// post-session review and the intraday leaderboard. Best effort: one GET on the caller's client
// (review_browser_client), nothing retried, cached or logged.

#include <halvorn/core/bar.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// "period1=<NY midnight of date>&period2=<NY midnight of the next day>&interval=1m&includePrePost=false";
// Parse "ambiguous midnight <YYYY-MM-DD>" when a midnight is not one instant.
DataResult<std::string> session_minute_bars_query(Date date);

// The bars of a chart document that fall on `date` in New York, oldest first (equal stamps in
// answer order). A minute needs an integer timestamp and numeric open, high, low and close, all
// possible prices (an impossible one drops the minute before its stamp is read); a missing volume
// is 0. A document without a usable series is no bars; a stamp the date library cannot hold fails
// with Parse "bad epoch <seconds>".
DataResult<std::vector<Bar>> session_minute_bars_from_chart(nlohmann::json const& document, Date date);

// GET <base>/v8/finance/chart/<symbol>?<query> with the symbol percent-encoded as one path
// segment. Nothing on any failure (status, transport, body, "chart"."error", epoch); an empty
// list when the answer has no usable minute.
std::optional<std::vector<Bar>> fetch_session_minute_bars(HttpClient const& client, std::string_view symbol,
    Date date, std::string_view base_url = YAHOO_CHART_BASE_URL);

}
