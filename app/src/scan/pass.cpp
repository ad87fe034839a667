/*
 * Builds the derived views of one scan pass from the fetched rows. These are the premarket context
 * read from the latest dated CSV files, setup-quality badges, breakout states and their census,
 * readiness records, the market tape regime with its advice, and a data-confidence verdict. Each
 * builder reads its inputs and returns a value. The tape's label selects the advice text and feeds
 * the confidence check, so the label wording, the advice markers and the confidence tests must
 * stay in step.
 */
#include <halvorn/app/scan/pass.h>

#include <halvorn/app/scan/snapshot.h>
#include <halvorn/core/breakout.h>
#include <halvorn/core/no_setup.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>
#include <halvorn/core/sqs.h>
#include <halvorn/core/tickers.h>
#include <halvorn/data/csvio.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace halvorn {

namespace {

// Bars older than this many minutes count as frozen: an age of 8.5 is stale, while exactly 8 is
// not.
constexpr double STALE_BAR_MINUTES = 8.0;
constexpr std::string_view UNAVAILABLE = "UNAVAILABLE";

// Exact, case-sensitive match on the header text; the first matching column wins.
std::optional<std::size_t> column_of(std::vector<std::string> const& header, std::string_view name)
{
    auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - header.begin());
}

// A missing column or a short row gives an empty cell rather than an error.
std::string cell_at(std::vector<std::string> const& row, std::optional<std::size_t> column)
{
    if (!column || *column >= row.size())
        return {};
    return row[*column];
}

// A null row and a row without a bar age both count as fresh.
bool is_stale(ScanRow const* row)
{
    return row && row->bar_age_min && *row->bar_age_min > STALE_BAR_MINUTES;
}

// Lists at most the first six names; callers add an ellipsis themselves when they want one.
std::string first_six(std::vector<std::string> const& tickers)
{
    std::span<std::string const> shown(tickers.data(), std::min<std::size_t>(tickers.size(), 6));
    return fmt::format("{}", fmt::join(shown, ", "));
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

struct TapeAdvice {
    std::string_view marker;
    std::string_view headline;
    std::vector<std::string_view> bullets;
};

// The first entry whose marker appears in the label wins. STALE FEED is first, so a stale label
// never receives regime advice.
std::vector<TapeAdvice> const& tape_advice()
{
    static std::vector<TapeAdvice> const advice {
        { "STALE FEED", "DO NOT TRADE OFF THIS — prices stopped updating",
            { "The newest bar is older than the freshness limit while the session is open, so every reading "
              "below is "
              "computed from a dead price.",
                "Hit Refresh Now. If it stays stale, the data feed is down — the levels are still valid, the "
                "live "
                "status is not." } },
        { "Broad Risk-On", "LONGS have the tape behind them — shorts are fighting it",
            { "All three index ETFs (QQQ, SPY, IWM) are trading above their VWAP, so the average buyer today "
              "is in "
              "profit across the whole market.",
                "A long setup here only has to be right about the stock. A short has to be right about the "
                "stock AND "
                "right that the market turns.",
                "Shorts are not forbidden — they need to be better than usual." } },
        { "Broad Risk-Off", "SHORTS have the tape behind them — longs are fighting it",
            { "All three index ETFs are below their VWAP: the average buyer today is underwater, so rallies "
              "get sold "
              "by people trying to get out flat.",
                "A long here needs the stock to be strong enough to overcome a market pushing the other "
                "way." } },
        { "Flat / Undecided", "NO EDGE EITHER WAY — expect chop, size down or sit out",
            { "All three indexes are sitting ON their VWAP, inside the flat band. Nobody is in control of "
              "the tape.",
                "Breakouts fail more often on days like this — there is no directional flow to carry them.",
                "This is a legitimate no-trade signal, not a missing reading." } },
        { "Narrow Tech Leadership", "MEGA-CAP TECH ONLY — the rest of the market is not joining",
            { "QQQ is above VWAP while IWM is below: the biggest names are pulling the index up while the "
              "broad "
              "market lags.",
                "Longs in mega-cap tech have support. Longs in anything else are borrowing strength that is "
                "not "
                "actually there.",
                "Narrow rallies reverse faster than broad ones — take profits sooner." } },
        { "Small-Cap Leadership", "SMALL CAPS LEADING — risk appetite is broad, tech is lagging",
            { "IWM is above VWAP while QQQ is below — money is moving into smaller names rather than the "
              "mega-cap "
              "index.",
                "Favour broad-market and small-cap longs; mega-cap tech longs are fighting their own "
                "index." } },
        { "Sector Rotation", "SEMIS LEADING — favour semi names, the broad market is mixed",
            { "SOXX is above VWAP while the index picture is unresolved. Strength is concentrated in one "
              "sector "
              "rather than the whole tape.",
                "A semi long has sector support. The same setup elsewhere does not." } },
    };
    return advice;
}

// A label that matches no marker gets the undecided text if it starts with Mixed, and the waiting
// text otherwise. For example, "Mixed — QQQ Above · SPY Near · IWM Below VWAP" gets the undecided
// advice.
void set_advice(MarketTape& tape)
{
    for (TapeAdvice const& advice : tape_advice()) {
        if (contains(tape.label, advice.marker)) {
            tape.headline = advice.headline;
            tape.bullets.assign(advice.bullets.begin(), advice.bullets.end());
            return;
        }
    }
    if (tape.label.starts_with("Mixed")) {
        tape.headline = "MARKET IS UNDECIDED — no tape support in either direction";
        tape.bullets
            = { "The three indexes disagree with each other, so there is no single regime to lean on.",
                  "Setups must stand on their own: relative strength, clean structure and volume, with no "
                  "help from the tape.",
                  "Reduce size or wait for the indexes to agree." };
        return;
    }
    tape.headline = "Waiting on market-hours data";
    tape.bullets = { "The regular session has not produced enough bars yet, so no regime can be measured." };
}

// Its only caller reaches it after all three indexes pass benchmark_usable. Checks run in this
// order: all three agree, then QQQ against IWM whatever SPY reads, then semis, then Mixed. For
// example, QQQ Above, SPY Below and IWM Below gives Narrow Tech Leadership.
void set_regime(MarketTape& tape, std::vector<ScanRow> const& rows, bool is_open)
{
    std::string const& q = *first_row(rows, "QQQ")->vwap_status;
    std::string const& s = *first_row(rows, "SPY")->vwap_status;
    std::string const& i = *first_row(rows, "IWM")->vwap_status;
    ScanRow const* soxx = first_row(rows, "SOXX");
    // Semis count as leading only when a SOXX row exists, reads Above and passes the same
    // usability test. The sector branch also needs QQQ not to read Above.
    bool const semis = soxx && soxx->vwap_status == "Above" && benchmark_usable(rows, is_open, "SOXX");
    auto all = [&](std::string_view word) { return q == word && s == word && i == word; };
    if (all("Above")) {
        tape.label = "Broad Risk-On — QQQ / SPY / IWM all above VWAP";
        tape.color = "#00FF88";
    } else if (all("Below")) {
        tape.label = "Broad Risk-Off — QQQ / SPY / IWM all below VWAP";
        tape.color = "#FF5A5A";
    } else if (all("Near")) {
        tape.label = "Flat / Undecided — QQQ / SPY / IWM all sitting at VWAP";
        tape.color = "#8B98A8";
    } else if (q == "Above" && i == "Below") {
        tape.label = "Narrow Tech Leadership — QQQ above, IWM below VWAP";
        tape.color = "#FFD166";
    } else if (i == "Above" && q == "Below") {
        tape.label = "Small-Cap Leadership — IWM above, QQQ below VWAP";
        tape.color = "#FFD166";
    } else if (semis && q != "Above") {
        tape.label = "Sector Rotation — Semis leading, broad market mixed";
        tape.color = "#FFD166";
    } else {
        tape.label = fmt::format("Mixed — QQQ {} · SPY {} · IWM {} VWAP", vwap_side_word(rows, "QQQ"),
            vwap_side_word(rows, "SPY"), vwap_side_word(rows, "IWM"));
        tape.color = "#8B98A8";
    }
}

struct CensusStyle {
    BreakoutState state;
    std::string_view label;
    std::string_view color;
};

// build_census counts and emits entries in this order, so the array sets the display order; a
// state with no row here is never counted.
constexpr std::array<CensusStyle, 8> CENSUS_STYLES { {
    { BreakoutState::BreakingOut, "breaking out", "#00FF88" },
    { BreakoutState::BreakingDown, "breaking down", "#FF5A5A" },
    { BreakoutState::Coiling, "about to break", "#FFD166" },
    { BreakoutState::FailedBreak, "failed break", "#F0883E" },
    { BreakoutState::NoBreakout, "no breakout", "#8B98A8" },
    { BreakoutState::Forming, "range forming", "#8B98A8" },
    { BreakoutState::PreOpen, "pre-open", "#5a6474" },
    { BreakoutState::Unknown, "no data", "#5a6474" },
} };

// Labels that take a side. Only tickers carrying one of these labels are checked for missing
// confirmation inputs.
constexpr std::array<std::string_view, 6> DIRECTIONAL_LABELS {
    "ORB Long Confirming",
    "ORB Short Confirming",
    "ORB Long Retest Holding",
    "ORB Short Retest Holding",
    "Relative Strength Long",
    "Relative Weakness Short",
};

}

// The premarket file's hints and statuses are read only when its date is today; an older file only
// sets the previous-day flag. A file that read_csv cannot read leaves premarket_found false. The
// breadth file follows the same date rule.
PremarketContext load_premarket_context(std::filesystem::path const& output_folder, Date today)
{
    PremarketContext context;
    std::string const today_text = date_compact(today);

    if (auto found = latest_dated_csv(output_folder, "premarket_prep")) {
        if (auto table = read_csv(found->path)) {
            context.premarket_found = true;
            if (found->date != today_text) {
                context.premarket_previous_day = true;
            } else {
                context.read_ok = true;
                std::vector<std::string> const& header = table->header;
                auto const ticker = column_of(header, "Ticker");
                auto const bias = column_of(header, "Bias");
                auto const fade = column_of(header, "Fade Risk");
                auto const fakeout = column_of(header, "Fakeout Risk");
                for (std::vector<std::string> const& row : table->rows) {
                    // Rows with no ticker cell are skipped, so a file with no Ticker column gives
                    // no hints at all.
                    if (!ticker || *ticker >= row.size())
                        continue;
                    context.hints.push_back(PremarketHint {
                        row[*ticker], cell_at(row, bias), cell_at(row, fade), cell_at(row, fakeout) });
                }
                // The market-wide statuses come from the first row only.
                if (!table->rows.empty()) {
                    std::vector<std::string> const& first = table->rows.front();
                    context.macro_status = cell_at(first, column_of(header, "Macro Status"));
                    context.breadth_status = cell_at(first, column_of(header, "Breadth Status"));
                    context.vix_status = cell_at(first, column_of(header, "VIX Status"));
                }
            }
        }
    }

    // Set before the lookup, so a missing, older, unreadable or empty breadth file leaves
    // UNAVAILABLE. A file that has a row but lacks one of these columns gives an empty string for
    // it.
    context.breadth_caution_level = UNAVAILABLE;
    context.breadth_warning_tags = UNAVAILABLE;
    if (auto found = latest_dated_csv(output_folder, "breadth_context")) {
        if (found->date != today_text) {
            context.breadth_previous_day = true;
        } else if (auto table = read_csv(found->path); table && !table->rows.empty()) {
            std::vector<std::string> const& first = table->rows.front();
            context.breadth_caution_level = cell_at(first, column_of(table->header, "breadth_caution_level"));
            context.breadth_warning_tags = cell_at(first, column_of(table->header, "breadth_warning_tags"));
        }
    }
    return context;
}

// A missing score becomes 0 and a missing grade becomes an em dash.
SqsBadge sqs_badge_from_card(std::string side, Json const& card)
{
    return SqsBadge { std::move(side), get_i64(card, "score").value_or(0),
        get_str(card, "grade").value_or("—") };
}

// Each row is scored against the whole row set. When a ticker appears twice, it keeps the badge
// from its last row.
std::unordered_map<std::string, SqsBadge> build_sqs_map(
    std::vector<ScanRow> const& rows, NyDateTime const& pass_time)
{
    std::unordered_map<std::string, SqsBadge> badges;
    for (ScanRow const& row : rows) {
        std::string side = sqs_side_for_label(row.label);
        Json const card = build_sqs_card(row.ticker, row, rows, pass_time, side);
        badges.insert_or_assign(row.ticker, sqs_badge_from_card(std::move(side), card));
    }
    return badges;
}

// Keeps row order and any duplicate tickers, unlike the badge map.
std::vector<std::pair<std::string, BreakoutCard>> build_states(std::vector<ScanRow> const& rows)
{
    std::vector<std::pair<std::string, BreakoutCard>> states;
    states.reserve(rows.size());
    for (ScanRow const& row : rows)
        states.emplace_back(row.ticker, breakout_card(row));
    return states;
}

std::vector<RowObject> row_objects(std::vector<ScanRow> const& rows)
{
    std::vector<RowObject> objects;
    objects.reserve(rows.size());
    for (ScanRow const& row : rows)
        objects.push_back(scan_row_to_value(row));
    return objects;
}

// Objects with a truthy error member are dropped before assessment, and the ticker is copied in
// from the pair when the object lacks one. Only records with readiness of 60 or more are kept, so
// 59 is dropped and 60 kept; the kept records are then sorted by score.
std::vector<ReadinessAssessment> build_readiness(std::vector<RowObject> const& objects)
{
    std::vector<ReadinessAssessment> kept;
    for (RowObject const& pair : objects) {
        if (Json const* error = json_member(pair.object, "error"); error && json_truthy(*error))
            continue;
        Json object = pair.object;
        if (!json_has(object, "ticker"))
            object["ticker"] = pair.ticker;
        std::optional<ReadinessAssessment> record = assess_readiness(object);
        if (record && record->readiness >= 60)
            kept.push_back(std::move(*record));
    }
    sort_readiness_by_score(kept);
    return kept;
}

// A regime needs all three indexes to be usable. Otherwise the label reports a stale feed, listing
// for example "QQQ 12m old" for each index past the limit, or reports that data is still awaited.
MarketTape build_market_tape(std::vector<ScanRow> const& rows, bool is_open)
{
    MarketTape tape;
    if (benchmark_usable(rows, is_open, "QQQ") && benchmark_usable(rows, is_open, "SPY")
        && benchmark_usable(rows, is_open, "IWM")) {
        set_regime(tape, rows, is_open);
    } else {
        std::vector<std::string> stale;
        // Outside market hours stale bars are not reported, so the tape shows the waiting text
        // instead.
        if (is_open) {
            for (std::string_view ticker : { "QQQ", "SPY", "IWM" })
                if (ScanRow const* row = first_row(rows, ticker); is_stale(row))
                    stale.push_back(fmt::format("{} {}m old", ticker, fixed_text(*row->bar_age_min, 0)));
        }
        if (!stale.empty()) {
            tape.label = fmt::format(
                "STALE FEED — no market tape read ({}); prices stopped updating", fmt::join(stale, ", "));
            tape.color = "#FF5A5A";
        } else {
            tape.label = "Waiting for market-hours data — regular session bars not yet available";
            tape.color = "#8B98A8";
        }
    }
    set_advice(tape);
    return tape;
}

// Counts over the scan universe, not over the rows. A universe ticker with no state counts as no
// data, and states for tickers outside the universe are ignored. Categories with zero tickers are
// left out; for example, 40 tickers with 3 breaking out and 37 with no breakout give two entries.
std::vector<CensusEntry> build_census(std::vector<std::pair<std::string, BreakoutCard>> const& states)
{
    std::array<std::uint64_t, CENSUS_STYLES.size()> counts {};
    for (std::string const& ticker : scan_universe()) {
        BreakoutState state = BreakoutState::Unknown;
        auto it = std::find_if(
            states.begin(), states.end(), [&](auto const& pair) { return pair.first == ticker; });
        if (it != states.end())
            state = it->second.state;
        for (std::size_t i = 0; i < CENSUS_STYLES.size(); ++i)
            if (CENSUS_STYLES[i].state == state)
                ++counts[i];
    }
    std::vector<CensusEntry> census;
    for (std::size_t i = 0; i < CENSUS_STYLES.size(); ++i)
        if (counts[i] > 0)
            census.push_back(CensusEntry {
                counts[i], std::string(CENSUS_STYLES[i].label), std::string(CENSUS_STYLES[i].color) });
    return census;
}

// Severity is the highest level any check raises: 0 is green, 1 amber and 2 red. Every check adds
// its reason, but the reasons are shown only when the result is not green.
DataConfidence build_data_confidence(std::vector<ScanRow> const& rows, bool is_open,
    std::string const& tape_label, PremarketContext const& context)
{
    std::vector<std::string> const universe = scan_universe();
    std::vector<std::string> reasons;
    int severity = 0;
    auto raise_to = [&](int level) { severity = std::max(severity, level); };

    std::vector<std::string> unpriced;
    for (std::string const& ticker : universe) {
        ScanRow const* row = first_row(rows, ticker);
        if (!row || row->error || !row->current)
            unpriced.push_back(ticker);
    }
    // For example, 5 unpriced out of 20 is 25% and raises red, while 4 out of 20 is 20% and raises
    // amber. The message lists up to six names and adds an ellipsis from seven onward.
    if (!unpriced.empty()) {
        double const pct
            = static_cast<double>(unpriced.size()) * 100.0 / static_cast<double>(universe.size());
        reasons.push_back(fmt::format("{} of {} tickers have no price data ({}%): {}{}", unpriced.size(),
            universe.size(), fixed_text(pct, 0), first_six(unpriced), unpriced.size() >= 7 ? "…" : ""));
        raise_to(pct >= 25.0 ? 2 : 1);
    }

    // Frozen feeds are judged only when there are rows and the market is open; three or more
    // frozen tickers raise red.
    if (!rows.empty() && is_open) {
        std::vector<std::string> frozen;
        for (std::string const& ticker : universe)
            if (is_stale(first_row(rows, ticker)))
                frozen.push_back(ticker);
        if (!frozen.empty()) {
            reasons.push_back(
                fmt::format("{} ticker(s) have a frozen feed: {}", frozen.size(), first_six(frozen)));
            raise_to(frozen.size() >= 3 ? 2 : 1);
        }
    }

    // Matches the exact STALE FEED and Waiting wording that build_market_tape writes into the
    // label.
    if (contains(tape_label, "STALE FEED")) {
        reasons.push_back("Market Tape cannot be computed — index feeds are stale.");
        raise_to(2);
    } else if (contains(tape_label, "Waiting")) {
        reasons.push_back("Market Tape has no reading yet — no regime to lean on.");
        raise_to(1);
    }

    if (!rows.empty()) {
        bool const unavailable
            = std::any_of(universe.begin(), universe.end(), [&](std::string const& ticker) {
                  ScanRow const* row = first_row(rows, ticker);
                  return row && row->rs_qqq_unavailable;
              });
        if (unavailable) {
            reasons.push_back("QQQ benchmark unavailable — relative strength is not being scored.");
            raise_to(1);
        }
    }

    // Only the first matching case adds a reason, so a missing or previous-day premarket file
    // hides the stale-breadth reason.
    if (!context.premarket_found) {
        reasons.push_back(
            "No premarket file loaded — PDH/PDL/PMH/PML levels, macro risk and breadth are all unavailable.");
        raise_to(1);
    } else if (context.premarket_previous_day) {
        reasons.push_back(
            "Premarket file is from a PREVIOUS day — its levels do not describe today's session.");
        raise_to(2);
    } else if (context.breadth_previous_day) {
        reasons.push_back("Breadth data is stale — market health is a previous session's reading.");
        raise_to(1);
    }

    if (!rows.empty()) {
        std::vector<std::string> unconfirmed;
        for (std::string const& ticker : universe) {
            ScanRow const* row = first_row(rows, ticker);
            if (!row || !row->label)
                continue;
            bool const directional
                = std::find(DIRECTIONAL_LABELS.begin(), DIRECTIONAL_LABELS.end(), *row->label)
                != DIRECTIONAL_LABELS.end();
            // A ticker counts once if its directional label lacks any confirmation input, so the
            // number is of tickers, not of missing inputs.
            if (directional && !missing_confirmation_inputs(*row).empty())
                unconfirmed.push_back(ticker);
        }
        if (!unconfirmed.empty()) {
            reasons.push_back(
                fmt::format("{} directional setup(s) are missing part of their confirmation data: {}",
                    unconfirmed.size(), first_six(unconfirmed)));
            raise_to(1);
        }
    }

    DataConfidence confidence;
    // Green collects no reasons, so a fixed line stands in their place.
    if (severity == 0) {
        confidence.level = DataConfidenceLevel::Green;
        confidence.color = "#00FF88";
        confidence.headline = "Data complete — every input on this screen loaded";
        confidence.reasons
            = { "All tickers priced, feeds fresh, premarket context loaded, benchmark available." };
    } else if (severity == 1) {
        confidence.level = DataConfidenceLevel::Amber;
        confidence.color = "#FFD166";
        confidence.headline = "Partially degraded — some inputs are missing or stale";
        confidence.reasons = std::move(reasons);
    } else {
        confidence.level = DataConfidenceLevel::Red;
        confidence.color = "#FF5A5A";
        confidence.headline = "Do not trust this screen — core data is missing or frozen";
        confidence.reasons = std::move(reasons);
    }
    return confidence;
}

}
