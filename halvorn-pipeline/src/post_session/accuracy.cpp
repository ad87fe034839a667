/*
 * Turns one session's inputs into the post-session review. The trade log and the manual trades are
 * merged, and the reviewed tickers and their price levels are worked out from the pre-market CSV
 * rows and opening ranges. A LeadershipScorer then scores the intraday outcomes.
 * analyze_session_outcomes runs these steps in a fixed order, because the scorer reads the levels,
 * and the bias accuracy, leadership text, trade join and grades read the scored outcomes or the
 * merged trades. The scorer is passed in, so the one from real_leadership_scorer can be replaced
 * by another implementation.
 */
#include <halvorn/pipeline/post_session/accuracy.h>

#include <halvorn/core/grader.h>
#include <halvorn/core/leadership/scores.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/tickers.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/review_tickers.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace halvorn {

namespace {

using std::chrono::nanoseconds;

// Forwards to the core leadership scoring. scores unpacks the levels in the order
// leadership_scores takes them: orh, orl, pmh, pml, pdh, pdl.
class RealScorer final : public LeadershipScorer {
public:
    std::vector<LeadershipRow> rows(std::span<const TickerBars> tickers, std::span<const Bar> qqq_bars,
        const TickerLevelsMap& levels) const override
    {
        return leadership_rows(tickers, qqq_bars, levels);
    }

    LeadershipRow scores(std::string_view ticker, std::span<const Bar> bars, std::span<const Bar> qqq_bars,
        const TickerLevels& l) const override
    {
        return leadership_scores(ticker, bars, qqq_bars, l.orh, l.orl, l.pmh, l.pml, l.pdh, l.pdl);
    }
};

// The bars of the first entry carrying the ticker exactly; nullptr when it has none.
const std::vector<Bar>* bars_of(std::span<const TickerBars> entries, std::string_view ticker)
{
    // The search stops at the first matching entry even when it holds no bars, so a later entry
    // for the same ticker is never reached.
    for (const TickerBars& entry : entries)
        if (entry.ticker == ticker)
            return entry.bars ? &*entry.bars : nullptr;
    return nullptr;
}

std::optional<OpeningRange> opening_range_of(const std::vector<Bar>* bars)
{
    // No bars, or an empty list, gives no opening range without calling opening_range_bars.
    if (!bars || bars->empty())
        return std::nullopt;
    return opening_range_bars(*bars);
}

// Levels known without a pre-market row: only the opening-range high and low when there is a
// range, and "N/A" as the morning call. Every other field keeps its default.
TickerLevels range_only_levels(const std::vector<Bar>* bars)
{
    TickerLevels levels;
    if (auto range = opening_range_of(bars)) {
        levels.orh = range->high;
        levels.orl = range->low;
    }
    levels.pm_bias = "N/A";
    return levels;
}

// "Ticker" (trimmed) to the file's last row of that ticker.
std::unordered_map<std::string, const Json*> premarket_by_ticker(std::span<const Json> premarket_rows)
{
    // Later rows overwrite earlier ones, and rows without a ticker collect under the empty key.
    // The pointers refer into premarket_rows, so the map must not outlive those rows.
    std::unordered_map<std::string, const Json*> by_ticker;
    for (const Json& row : premarket_rows)
        by_ticker[row_text(row, "Ticker", "")] = &row;
    return by_ticker;
}

TickerLevelsMap level_map(const ReviewInputs& in, std::span<const std::string> reviewed)
{
    // Builds the levels in three passes: the pre-market rows first, where the last row of a ticker
    // wins, then the ranks, then the reviewed tickers the file lacks.
    TickerLevelsMap levels;
    for (const Json& row : in.premarket_rows) {
        std::string ticker = row_text(row, "Ticker", "");
        // A blank ticker gets no levels entry.
        if (ticker.empty())
            continue;
        TickerLevels entry = range_only_levels(bars_of(in.ticker_bars, ticker));
        entry.pmh = get_decimal_number(row, "PMH");
        entry.pml = get_decimal_number(row, "PML");
        entry.pdh = get_decimal_number(row, "PDH");
        entry.pdl = get_decimal_number(row, "PDL");
        entry.pm_bias = row_text(row, "Bias", "N/A");
        levels.insert_or_assign(std::move(ticker), std::move(entry));
    }
    // Ranks BULLISH calls 1, 2, 3 in file order: rows A BULLISH, B NEUTRAL, C BULLISH give A rank
    // 1 and C rank 2. The bias tested is the stored one, taken from a ticker's last row. A ticker
    // listed twice is ranked at each of its rows and keeps the later rank.
    std::int64_t rank = 1;
    for (const Json& row : in.premarket_rows) {
        auto it = levels.find(row_text(row, "Ticker", ""));
        if (it != levels.end() && it->second.pm_bias == "BULLISH")
            it->second.pm_rank = rank++;
    }
    // emplace leaves file-built entries alone; a reviewed ticker outside the file gets range-only
    // levels.
    for (const std::string& ticker : reviewed)
        if (!levels.contains(ticker))
            levels.emplace(ticker, range_only_levels(bars_of(in.ticker_bars, ticker)));
    return levels;
}

// The VWAP of the last point stamped strictly before the entry time of day.
std::optional<double> vwap_before(std::span<const Bar> bars, nanoseconds entry)
{
    // Walks back from the last point and takes the first one stamped strictly earlier than the
    // entry. With points at 9:44 and 9:45 and an entry at 9:45, the 9:44 VWAP is used. Gives
    // nothing when no point is earlier.
    auto const series = session_vwap_series(bars);
    for (auto it = series.rbegin(); it != series.rend(); ++it)
        if (it->time.time_of_day_ns() < entry)
            return it->vwap;
    return std::nullopt;
}

void add_session_context(Json& trade, const ReviewInputs& in,
    const std::unordered_map<std::string, const Json*>& premarket)
{
    // Only objects get context; anything else is left unchanged.
    if (!trade.is_object())
        return;
    // A trade with no pre-market row reads from this empty object, so every CSV-derived field
    // comes out null.
    static const Json no_row = Json::object();
    std::string const ticker = row_ticker(trade);
    auto found = premarket.find(ticker);
    const Json& pm = found != premarket.end() ? *found->second : no_row;
    const std::vector<Bar>* bars = bars_of(in.ticker_bars, ticker);
    auto const range = opening_range_of(bars);
    auto const gap = get_decimal_number(pm, "Gap %");

    trade["orh"] = json_number<Json>(range ? std::optional(range->high) : std::nullopt);
    trade["orl"] = json_number<Json>(range ? std::optional(range->low) : std::nullopt);
    for (auto [key, column] : { std::pair { "pdh", "PDH" }, { "pdl", "PDL" }, { "pdc", "PDC" }, { "pmh", "PMH" },
             { "pml", "PML" } })
        trade[key] = json_number<Json>(get_decimal_number(pm, column));
    trade["gap_pct"] = json_number<Json>(gap);
    // The band is exclusive: a gap of exactly 0.1 or -0.1, or no gap at all, is "flat".
    trade["gap_direction"] = gap && *gap > 0.1 ? "up" : gap && *gap < -0.1 ? "down" : "flat";
    // or_width is written only when both ends of the range are non-zero; otherwise the key is not
    // touched.
    if (range && range->high != 0.0 && range->low != 0.0)
        trade["or_width"] = json_number<Json>(round_to(range->high - range->low, 4));

    const Json* entry_time = json_member(trade, "entry_time");
    // vwap_at_entry is set only when there are bars, an "entry_time" field and a time that parses;
    // a missing or zero VWAP is written as null. The entry time goes through value_text, so a
    // non-string value is read from its report text.
    if (bars && !bars->empty() && entry_time) {
        if (auto entry = parse_time_of_day(value_text(*entry_time))) {
            auto const vwap = vwap_before(*bars, *entry);
            trade["vwap_at_entry"]
                = vwap && *vwap != 0.0 ? json_number<Json>(round_to(*vwap, 4)) : Json(nullptr);
        }
    }
}

std::vector<LeadershipRow> sector_outcomes(const ReviewInputs& in, const LeadershipScorer& scorer)
{
    // Scores the sector funds: the sector bars as given, plus each SECTOR_ETFS fund missing from
    // them whose bars appear among the ticker bars. Working on a copy keeps in.sector_bars
    // unchanged.
    std::vector<TickerBars> sectors = in.sector_bars;
    TickerLevelsMap levels;
    // Only entries with bars get range levels, but the scorer still receives the others.
    for (const TickerBars& entry : in.sector_bars)
        if (entry.bars && !entry.bars->empty())
            levels.insert_or_assign(entry.ticker, range_only_levels(&*entry.bars));
    for (const SymbolName& fund : SECTOR_ETFS) {
        auto listed = [&](const TickerBars& entry) { return entry.ticker == fund.symbol; };
        if (std::ranges::any_of(sectors, listed))
            continue;
        auto minute = std::ranges::find_if(in.ticker_bars, listed);
        if (minute == in.ticker_bars.end())
            continue;
        sectors.push_back(*minute);
        if (!levels.contains(fund.symbol))
            levels.emplace(std::string(fund.symbol), range_only_levels(minute->bars ? &*minute->bars : nullptr));
    }
    // With no sector data at all, the scorer is not called.
    if (sectors.empty())
        return {};
    return scorer.rows(sectors, in.qqq_bars, levels);
}

std::vector<SnapshotEntry> snapshot_1015(const ReviewInputs& in, const TickerLevelsMap& levels,
    const LeadershipScorer& scorer)
{
    // The cut is inclusive, so a bar stamped exactly 10:15 counts.
    constexpr nanoseconds cut = std::chrono::seconds(clock_seconds(10, 15));
    static const TickerLevels no_levels;
    std::vector<SnapshotEntry> snapshot;
    for (const TickerBars& entry : in.ticker_bars) {
        if (!entry.bars || entry.bars->empty())
            continue;
        std::vector<Bar> early;
        for (const Bar& bar : *entry.bars)
            if (bar.time.time_of_day_ns() <= cut)
                early.push_back(bar);
        // Tickers with fewer than five bars by the cut are left out of the snapshot.
        if (early.size() < 5)
            continue;
        auto found = levels.find(entry.ticker);
        // A ticker without levels is scored against default levels.
        const TickerLevels& l = found != levels.end() ? found->second : no_levels;
        snapshot.emplace_back(entry.ticker, scorer.scores(entry.ticker, early, in.qqq_bars, l));
    }
    return snapshot;
}

std::string leadership_change(std::span<const Json> premarket_rows, std::span<const LeadershipRow> outcomes)
{
    // Compares the first three BULLISH tickers of the file with the first three outcome rows
    // scoring at least 60, in the order the scorer returned them. With favourites NVDA, AMD, META
    // and leaders AMD, NVDA, TSLA, the first names differ, so the text reports a shift and flags
    // TSLA as a leader missing from the morning list.
    if (premarket_rows.empty() || outcomes.empty())
        return {};
    std::vector<std::string> favourites;
    for (const Json& row : premarket_rows)
        if (favourites.size() < 3 && row_text(row, "Bias", "") == "BULLISH")
            favourites.push_back(row_text(row, "Ticker", ""));
    std::vector<std::string> leaders;
    for (const Json& row : outcomes)
        if (leaders.size() < 3 && row_f64(row, "leadership_score", 0) >= 60)
            leaders.push_back(row_ticker(row));
    // The text is empty when either side has no entries after filtering.
    if (favourites.empty() || leaders.empty())
        return {};
    // Only the first names decide between confirmed and shifted.
    if (favourites.front() == leaders.front())
        return fmt::format("  Leadership CONFIRMED: {} was PM leader and intraday leader.", leaders.front());
    std::string text = fmt::format("  Leadership SHIFTED:\n    Premarket favored: {}\n    Intraday leaders:  {}",
        fmt::join(favourites, ", "), fmt::join(leaders, ", "));
    for (const std::string& leader : leaders)
        if (std::ranges::find(favourites, leader) == favourites.end())
            text += fmt::format("\n    --> {} was NOT in premarket top 3 but led intraday", leader);
    return text;
}

std::vector<Json> graded(std::span<const Json> trades, std::span<const Json> premarket_rows)
{
    // Grades each trade with its ticker's morning call, taken from the last row and trimmed, or
    // with no call when the file lacks the ticker. The trade's ticker is matched untrimmed.
    std::unordered_map<std::string, std::string> bias;
    for (const Json& row : premarket_rows)
        bias[row_text(row, "Ticker", "")] = row_text(row, "Bias", "N/A");
    std::vector<Json> grades;
    grades.reserve(trades.size());
    for (const Json& trade : trades) {
        auto found = bias.find(row_ticker(trade));
        grades.push_back(grade_trade(trade, found != bias.end() ? std::optional(found->second) : std::nullopt));
    }
    return grades;
}

}

const LeadershipScorer& real_leadership_scorer()
{
    static const RealScorer scorer;
    return scorer;
}

SessionAnalysis analyze_session_outcomes(const ReviewInputs& in, const LeadershipScorer& scorer)
{
    SessionAnalysis out;

    std::vector<Json> trade_rows;
    // Trade-log rows come first, so the manual trades start at index trade_log_rows.size().
    trade_rows.reserve(in.trade_log_rows.size() + in.manual_trades.size());
    trade_rows.insert(trade_rows.end(), in.trade_log_rows.begin(), in.trade_log_rows.end());
    trade_rows.insert(trade_rows.end(), in.manual_trades.begin(), in.manual_trades.end());
    // The reviewed tickers must be taken before trade_rows is moved away below.
    std::vector<std::string> const reviewed = review_tickers(in.premarket_rows, trade_rows);

    // The levels must exist before scoring, since the scorer reads them.
    out.levels = level_map(in, reviewed);

    // The trade-log rows stay as they are; only the manual trades get the session context.
    out.taken_trades = std::move(trade_rows);
    if (!in.manual_trades.empty()) {
        auto const premarket = premarket_by_ticker(in.premarket_rows);
        for (std::size_t i = in.trade_log_rows.size(); i < out.taken_trades.size(); ++i)
            add_session_context(out.taken_trades[i], in, premarket);
    }

    // The outcome rows feed every step after them, and the join and grades see the manual trades
    // with their added context.
    out.outcomes = scorer.rows(in.ticker_bars, in.qqq_bars, out.levels);
    out.sector_outcomes = sector_outcomes(in, scorer);
    out.snapshots_1015 = snapshot_1015(in, out.levels, scorer);
    out.accuracy = premarket_bias_accuracy(in.premarket_rows, out.outcomes);
    out.leadership_analysis = leadership_change(in.premarket_rows, out.outcomes);
    out.trade_rows = join_trades_with_scores(out.taken_trades, out.outcomes);
    out.graded_trades = graded(out.taken_trades, in.premarket_rows);
    return out;
}

BiasAccuracy premarket_bias_accuracy(std::span<const Json> premarket_rows, std::span<const Json> leadership_rows)
{
    // Keyed by ticker; a later leadership row for the same ticker replaces the earlier one.
    std::unordered_map<std::string, const Json*> by_ticker;
    for (const Json& row : leadership_rows)
        by_ticker[row_ticker(row)] = &row;

    Json delivered = Json::array(), failed = Json::array(), confirmed = Json::array(), recovered = Json::array(),
         surprises = Json::array(), indeterminate = Json::array(), unscored = Json::array();
    std::int64_t n_correct = 0;
    std::int64_t n_evaluated = 0;

    for (const Json& pm : premarket_rows) {
        std::string ticker = row_text(pm, "Ticker", "");
        std::string call = row_text(pm, "Bias", "N/A");
        auto found = by_ticker.find(ticker);
        // A ticker without a leadership row, or with an "N/A" call, is left out entirely.
        if (found == by_ticker.end() || call == "N/A")
            continue;
        const Json& row = *found->second;
        // A row made without intraday data carries a 0 that is no reading: its call stays open.
        auto const score = row_has_data(row) ? get_decimal_number(row, "leadership_score") : std::nullopt;
        const Json* signals = json_member(row, "signals");
        auto signal = [&](std::string_view key, Json fallback) {
            return signals ? member_or(*signals, key, std::move(fallback)) : fallback;
        };

        Json entry = Json::object();
        entry["eod_pct"] = member_or(row, "eod_pct", nullptr);
        entry["gap_pct"] = json_number<Json>(get_decimal_number(pm, "Gap %"));
        entry["intra_score"] = score ? member_or(row, "leadership_score", nullptr) : Json("UNSCORED");
        entry["orb_score"] = member_or(row, "orb_quality_score", 0);
        entry["orh_broken"] = signal("orh_broken", false);
        entry["pm_bias"] = call;
        entry["ticker"] = std::move(ticker);
        entry["trade_score"] = member_or(row, "tradeability_score", 0);
        entry["vwap_at_1000"] = signal("above_vwap_at_1000", nullptr);

        // An unscored call goes to bias_unscored and counts toward neither total.
        if (!score) {
            unscored.push_back(std::move(entry));
            continue;
        }
        double const s = *score;
        // A score of 60 or more counts as strong and 40 or less as weak. A BULLISH call is right
        // when strong and wrong when weak, and a BEARISH call the reverse. A score between the two
        // counts toward neither total.
        if (call == "BULLISH") {
            if (s >= 60) {
                delivered.push_back(std::move(entry));
                ++n_correct, ++n_evaluated;
            } else if (s <= 40) {
                failed.push_back(std::move(entry));
                ++n_evaluated;
            } else {
                indeterminate.push_back(std::move(entry));
            }
        } else if (call == "BEARISH") {
            if (s <= 40) {
                confirmed.push_back(std::move(entry));
                ++n_correct, ++n_evaluated;
            } else if (s >= 60) {
                recovered.push_back(std::move(entry));
                ++n_evaluated;
            } else {
                indeterminate.push_back(std::move(entry));
            }
        } else if (call == "NEUTRAL" && std::fabs(s - 50) >= 25) {
            surprises.push_back(std::move(entry));
        }
    }

    BiasAccuracy accuracy = Json::object();
    // Percent correct to one decimal: 3 right of 4 evaluated gives 75.0. The value is null when
    // none were evaluated.
    accuracy["bias_accuracy"] = n_evaluated > 0
        ? Json(round_to(static_cast<double>(n_correct) / static_cast<double>(n_evaluated) * 100.0, 1))
        : Json(nullptr);
    accuracy["bias_indeterminate"] = std::move(indeterminate);
    accuracy["bias_unscored"] = std::move(unscored);
    accuracy["losers_confirmed"] = std::move(confirmed);
    accuracy["losers_recovered"] = std::move(recovered);
    accuracy["n_correct"] = n_correct;
    accuracy["n_evaluated"] = n_evaluated;
    accuracy["neutral_surprises"] = std::move(surprises);
    accuracy["winners_delivered"] = std::move(delivered);
    accuracy["winners_failed"] = std::move(failed);
    return accuracy;
}

std::vector<TradeRankingEntry> join_trades_with_scores(std::span<const Json> trades,
    std::span<const Json> leadership_rows)
{
    struct Ranked {
        std::int64_t position;
        const Json* row;
    };
    std::unordered_map<std::string, Ranked> by_ticker;
    // Positions are 1-based indexes into leadership_rows. A ticker listed twice keeps its last row
    // and that row's position, so rows A, B, A rank A third.
    for (std::size_t i = 0; i < leadership_rows.size(); ++i)
        by_ticker.insert_or_assign(row_ticker(leadership_rows[i]),
            Ranked { static_cast<std::int64_t>(i + 1), &leadership_rows[i] });

    std::vector<TradeRankingEntry> entries;
    entries.reserve(trades.size());
    // One entry per trade, in trade order.
    for (const Json& trade : trades) {
        std::string ticker = row_ticker(trade);
        auto found = by_ticker.find(ticker);
        Json entry = Json::object();
        entry["direction"] = member_or(trade, "direction", nullptr);
        entry["result_r"] = member_or(trade, "result_r", nullptr);
        entry["won"] = member_or(trade, "won", nullptr);
        // A ticker without intraday data has no place among the scored ones.
        if (found != by_ticker.end() && row_has_data(*found->second.row)) {
            const Json& row = *found->second.row;
            entry["intra_rank"] = found->second.position;
            entry["lead_score"] = member_or(row, "leadership_score", nullptr);
            entry["trade_score"] = member_or(row, "tradeability_score", nullptr);
            entry["orb_score"] = member_or(row, "orb_quality_score", nullptr);
        } else {
            for (const char* key : { "intra_rank", "lead_score", "trade_score", "orb_score" })
                entry[key] = nullptr;
        }
        entry["ticker"] = std::move(ticker);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}
