/*
 * Collects the tickers to review: first `Ticker` from the premarket rows, then `ticker` from the
 * trade rows. Each name is kept once, in the order it is first seen, and blank names are dropped.
 * When none remain, the fallback list is used.
 */
#include <halvorn/pipeline/review_tickers.h>

#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <algorithm>

namespace halvorn {

std::vector<std::string> review_tickers(std::span<Json const> premarket_rows, std::span<Json const> trade_rows)
{
    std::vector<std::string> tickers;
    // A row without a ticker, or with a blank one, names nothing to review.
    auto add = [&](std::string ticker) {
        if (trim(ticker).empty())
            return;
        // Duplicates are found by exact comparison. Premarket tickers pass through `row_text`,
        // which trims, but `row_ticker` does not trim, so the two sources can differ by white
        // space.
        if (std::find(tickers.begin(), tickers.end(), ticker) == tickers.end())
            tickers.push_back(std::move(ticker));
    };
    for (Json const& row : premarket_rows) {
        if (row_field_set(row, "Ticker"))
            add(row_text(row, "Ticker", ""));
    }
    for (Json const& row : trade_rows) {
        if (row_field_set(row, "ticker"))
            add(row_ticker(row));
    }
    if (tickers.empty())
        tickers.assign(std::begin(REVIEW_FALLBACK_TICKERS), std::end(REVIEW_FALLBACK_TICKERS));
    return tickers;
}

}
