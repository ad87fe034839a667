#pragma once

// Minute bars from the answers of the two price services: the Yahoo chart answer and the Schwab
// price-history answer. The readers of the raw body go straight from the bytes to bars (a
// validating tape parser, no JSON tree); the document readers over a parsed JSON value are the
// reference they agree with and the path taken when the fast parser refuses a body.
//
// Every reader drops a bar whose open, high, low or close is no possible price (is_possible_price),
// before its time is checked.

#include <halvorn/core/bar.h>
#include <halvorn/data/data_error.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace halvorn {

// One position of a chart answer as every chart reader takes it: `bar` stamped at `seconds` (Unix),
// or nothing when one of its prices is no possible price, whatever the stamp; Parse "bad epoch
// <seconds>" when no date holds the stamp of a possible bar.
DataResult<std::optional<Bar>> possible_bar_at(Bar bar, std::int64_t seconds);

// The bars of a chart document in chart order, for the readers that need only a close: a position
// needs an integer timestamp and a numeric close; a missing open, high or low is the close, a
// missing volume 0; an impossible bar is dropped (possible_bar_at). A document without a first
// result object or its timestamps has no bars.
DataResult<std::vector<Bar>> close_filled_bars_from_chart(nlohmann::json const& document);

// The bars of a Yahoo chart document, oldest first. No first result object or no "timestamp"
// array: no bars. No quote object or any of open/high/low/close/volume not an array: "No data".
// An index is kept when its time is an integer and its four prices are numbers (a missing volume
// counts 0); a time outside the representable range fails with the parse error "bad epoch {}".
DataResult<std::vector<Bar>> yahoo_minute_bars_from_chart(nlohmann::json const& document);

// A Yahoo chart body as fetch_yahoo_chart and yahoo_minute_bars_from_chart read it together: not
// JSON is Parse with the JSON reader's description, a "chart"."error" object is Other with its
// "description" (else "chart error"), and otherwise the bars as above.
DataResult<std::vector<Bar>> read_yahoo_minute_bars(std::string_view body);

// The bars of a Schwab price-history body, oldest first. No "candles" array: no bars. A candle
// needs an integer "datetime" (Unix milliseconds) and a numeric "close"; open, high and low
// default to the close, volume to 0. A time outside the representable range fails with
// "bad candle datetime {}".
DataResult<std::vector<Bar>> schwab_bars_from_price_history(nlohmann::json const& body);

// A price-history body as schwab_get and schwab_bars_from_price_history read it together.
DataResult<std::vector<Bar>> read_schwab_price_history(std::string_view body);

// The two body readers above through a parsed JSON document: the reference the direct readers
// agree with, and their path for a body the fast parser refuses.
DataResult<std::vector<Bar>> read_yahoo_minute_bars_by_document(std::string_view body);
DataResult<std::vector<Bar>> read_schwab_price_history_by_document(std::string_view body);

}
