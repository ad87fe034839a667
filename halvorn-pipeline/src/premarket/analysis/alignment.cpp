/*
 * Rolls watchlist rows and per-ticker scores into three views: an overall market bias, a bias for
 * each ticker group, and a 0–3 alignment count for each ticker. Market structure reads the QQQ,
 * SPY and IWM row biases plus NQ and ES futures moves. Sector structure groups tickers through
 * ticker_group and averages their ticker_score values. The alignment map reads the outputs of the
 * other two views, so it has to run after both of them.
 */
#include <halvorn/pipeline/premarket/analysis/alignment.h>

#include <halvorn/core/numbers.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {

namespace {

// Linear scan for the first row whose ticker equals the argument; later duplicates are ignored,
// and the result is null when no row matches.
Json const* first_row_of(std::span<Json const> rows, std::string_view ticker)
{
    auto found
        = std::ranges::find_if(rows, [ticker](Json const& row) { return get_str(row, "ticker") == ticker; });
    return found == rows.end() ? nullptr : &*found;
}

// Gives no value when the contract has no member in the futures object, or when that member has no
// readable change_pct.
std::optional<double> futures_change(Json const& futures, std::string_view contract)
{
    auto const* quote = json_member(futures, contract);
    return quote ? get_f64(*quote, "change_pct") : std::nullopt;
}

// The row's ticker when it is a non-empty text, else the empty text; its group follows.
std::string group_ticker(Json const& row)
{
    return get_str(row, "ticker").value_or("");
}

// An empty ticker goes straight to "Other" and skips the table lookup; any ticker missing from the
// table also ends up in "Other" through ticker_group.
std::string group_of(std::string const& ticker)
{
    return ticker.empty() ? std::string("Other") : std::string(ticker_group(ticker));
}

}

// Builds a signed score from fixed weights. Example: QQQ BULLISH sets 2, SPY BULLISH adds 1 to
// make 3, and NQ at +0.50 adds 2 to make 5, which gives BULLISH. The QQQ branch assigns the score
// instead of adding to it, so it has to stay first.
Json build_market_structure(std::span<Json const> rows, Json const& futures_ctx)
{
    std::int64_t score = 0;
    Json signals = Json::array();

    auto const qqq = index_bias(rows, "QQQ");
    if (qqq == "BULLISH") {
        score = 2;
        auto const* row = first_row_of(rows, "QQQ");
        auto const vs_pdh = row ? get_f64(*row, "vs_pdh") : std::nullopt;
        signals.push_back(vs_pdh && *vs_pdh > 0.0 ? "QQQ above PDH" : "QQQ above PDC");
    } else if (qqq == "NEUTRAL") {
        score = 1;
        signals.push_back("QQQ neutral — inside prior range");
    } else {
        score = -1;
        signals.push_back("QQQ below PDC — bearish");
    }

    auto const spy = index_bias(rows, "SPY");
    if (spy == "BULLISH") {
        score += 1;
        signals.push_back("SPY holding above PDC");
    } else if (spy == "NEUTRAL") {
        signals.push_back("SPY neutral");
    } else {
        score -= 1;
        signals.push_back("SPY below PDC — soft");
    }

    // Futures are only read when futures_ctx holds a non-empty "futures" object; otherwise the
    // score comes from index rows alone.
    auto const& futures = member_or_null(futures_ctx, "futures");
    if (futures.is_object() && !futures.empty()) {
        if (auto nq = futures_change(futures, "NQ")) {
            if (*nq > 0.3) {
                score += 2;
                signals.push_back("NQ futures +" + fixed_text(*nq, 2) + "% (growth positive)");
            } else if (*nq < -0.3) {
                score -= 1;
                signals.push_back("NQ futures " + fixed_text(*nq, 2) + "% (growth negative)");
            } else {
                // NaN lands here too: neither bound holds.
                score += 1;
                signals.push_back("NQ futures flat (" + signed_fixed_text(*nq, 2) + "%)");
            }
        }
        // An ES move between -0.2 and +0.2 adds nothing and produces no signal, unlike the flat NQ
        // case.
        if (auto es = futures_change(futures, "ES")) {
            if (*es > 0.2) {
                score += 1;
                signals.push_back("ES futures +" + fixed_text(*es, 2) + "%");
            } else if (*es < -0.2) {
                score -= 1;
                signals.push_back("ES futures " + fixed_text(*es, 2) + "%");
            }
        }
    }

    // IWM adds a signal but never changes the score; a NEUTRAL or N/A bias adds nothing at all.
    auto const iwm = index_bias(rows, "IWM");
    if (iwm == "BULLISH")
        signals.push_back("IWM (small-caps) confirming broad strength");
    else if (iwm == "BEARISH")
        signals.push_back("IWM (small-caps) lagging — divergence risk");

    // A score of 4 or more is BULLISH and 0 or less is BEARISH, so only 1 to 3 gives NEUTRAL; for
    // example QQQ NEUTRAL (1) with SPY NEUTRAL scores 1, which is NEUTRAL.
    std::string_view const bias = score >= 4 ? "BULLISH" : score <= 0 ? "BEARISH" : "NEUTRAL";
    return { { "market_bias", bias }, { "market_score", score }, { "signals", std::move(signals) } };
}

Json build_sector_structure(std::span<Json const> rows, Json const& ticker_scores)
{
    // Groups in the order first met; the JSON object sorts them anyway, the members keep theirs.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::int64_t>>>> groups;
    for (auto const& row : rows) {
        auto ticker = group_ticker(row);
        auto const group = group_of(ticker);
        auto const& entry = member_or_null(ticker_scores, ticker);
        // A ticker with no score entry counts as 0 and still pulls its group's mean toward zero.
        auto const score = get_i64(entry, "ticker_score").value_or(0);
        auto found = std::ranges::find_if(groups, [&group](auto const& g) { return g.first == group; });
        if (found == groups.end()) {
            groups.push_back({ group, {} });
            found = std::prev(groups.end());
        }
        found->second.emplace_back(std::move(ticker), score);
    }

    Json sector_bias = Json::object();
    for (auto const& [group, members] : groups) {
        double sum = 0.0;
        Json tickers = Json::array();
        for (auto const& [ticker, score] : members) {
            sum += static_cast<double>(score);
            tickers.push_back(Json::array({ ticker, score }));
        }
        // Each group was created together with its first member, so the member count is never zero
        // here. Example: scores 5 and 2 give a mean of 3.5, which is LEADING; scores 2 and 3 give
        // 2.5, which is NEUTRAL.
        auto const mean = sum / static_cast<double>(members.size());
        std::string_view const bias = mean >= 3.0 ? "LEADING" : mean <= -2.0 ? "LAGGING" : "NEUTRAL";
        sector_bias[group]
            = { { "avg_score", round_to(mean, 1) }, { "bias", bias }, { "tickers", std::move(tickers) } };
    }

    // Rows that repeat a ticker write the same key twice with the same group and bias, so the last
    // write changes nothing.
    Json ticker_sector_bias = Json::object();
    for (auto const& row : rows) {
        auto const ticker = group_ticker(row);
        auto const group = group_of(ticker);
        ticker_sector_bias[ticker] = { { "sector", group },
            { "sector_bias", get_str(member_or_null(sector_bias, group), "bias").value_or("NEUTRAL") } };
    }
    return { { "sector_bias", std::move(sector_bias) },
        { "ticker_sector_bias", std::move(ticker_sector_bias) } };
}

// For each ticker, counts one point for a BULLISH market, one for a LEADING sector and one for a
// BULLISH ticker bias. Missing lookups fall back to NEUTRAL (and "Unknown" for the sector name),
// and those fallbacks score 0.
Json build_alignment_map(
    std::span<Json const> rows, Json const& ticker_scores, Json const& market_view, Json const& sector_view)
{
    Json alignments = Json::object();
    auto const market_bias = get_str(market_view, "market_bias").value_or("NEUTRAL");
    auto const& by_ticker = member_or_null(sector_view, "ticker_sector_bias");
    for (auto const& row : rows) {
        auto const ticker = get_str(row, "ticker").value_or("");
        auto const ticker_bias
            = get_str(member_or_null(ticker_scores, ticker), "ticker_bias").value_or("NEUTRAL");
        auto const& sector = member_or_null(by_ticker, ticker);
        auto const sector_bias = get_str(sector, "sector_bias").value_or("NEUTRAL");
        auto const sector_name = get_str(sector, "sector").value_or("Unknown");
        // Example: a BULLISH market, a NEUTRAL sector and a BULLISH ticker give 1+0+1 = 2, stored
        // as "2/3".
        std::int64_t const market_align = market_bias == "BULLISH" ? 1 : 0;
        std::int64_t const sector_align = sector_bias == "LEADING" ? 1 : 0;
        std::int64_t const ticker_align = ticker_bias == "BULLISH" ? 1 : 0;
        auto const alignment = market_align + sector_align + ticker_align;
        alignments[ticker] = {
            { "ticker", ticker },
            { "market_bias", market_bias },
            { "sector_bias", sector_bias },
            { "sector_name", sector_name },
            { "ticker_bias", ticker_bias },
            { "market_align", market_align },
            { "sector_align", sector_align },
            { "ticker_align", ticker_align },
            { "alignment", alignment },
            { "alignment_str", std::to_string(alignment) + "/3" },
        };
    }
    return alignments;
}

}
