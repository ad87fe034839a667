/*
 * Builds the text the model reads for a turn and answers its get_ticker lookups.
 * build_turn_context renders three parts: the user's screen, the latest scan snapshot as a
 * pipe-separated ticker table, and the follow list with load-bearing entries marked.
 * split_think_blocks separates think-tag text from the answer. current_snapshot gives a turn its
 * own pointer to the shared snapshot, which get_ticker_result searches for one ticker. Enum values
 * are written as variant names through small switch helpers.
 */
#include <halvorn/app/chat/assistant.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/app/states/states.h>
#include <halvorn/core/no_setup.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace halvorn {

namespace {

// The model reads variant names, not the wire codes the page gets.
std::string_view phase_variant_name(SessionPhase phase)
{
    switch (phase) {
    case SessionPhase::PreMarket: return "PreMarket";
    case SessionPhase::Rth: return "Rth";
    case SessionPhase::Closed: return "Closed";
    case SessionPhase::Holiday: return "Holiday";
    case SessionPhase::Weekend: return "Weekend";
    }
    // Reached only for a value outside the listed cases; the same holds for the two helpers below.
    return "Closed";
}

std::string_view confidence_variant_name(DataConfidenceLevel level)
{
    switch (level) {
    case DataConfidenceLevel::Green: return "Green";
    case DataConfidenceLevel::Amber: return "Amber";
    case DataConfidenceLevel::Red: return "Red";
    }
    return "Red";
}

std::string_view state_variant_name(BreakoutState state)
{
    switch (state) {
    case BreakoutState::BreakingOut: return "BreakingOut";
    case BreakoutState::BreakingDown: return "BreakingDown";
    case BreakoutState::Coiling: return "Coiling";
    case BreakoutState::FailedBreak: return "FailedBreak";
    case BreakoutState::NoBreakout: return "NoBreakout";
    case BreakoutState::Forming: return "Forming";
    case BreakoutState::PreOpen: return "PreOpen";
    case BreakoutState::Unknown: return "Unknown";
    }
    return "Unknown";
}

std::string column_number(std::optional<double> value)
{
    // An absent number shows as "-", so the column count stays fixed.
    return value ? shortest_plain_text(*value) : std::string("-");
}

std::string ticker_line(ScanSnapshot const& snapshot, ScanRow const& row)
{
    auto state = snapshot.states.find(row.ticker);
    auto sqs = snapshot.sqs.find(row.ticker);
    auto gaps = missing_confirmation_inputs(row);
    // Columns follow the header written in append_market. A ticker with no state card shows
    // "UNKNOWN", distinct from the "Unknown" variant, and one with no gaps shows "none".
    return fmt::format("{} | {} | {} | {} | {} | {} | {} | {}\n", row.ticker,
        state == snapshot.states.end() ? std::string_view("UNKNOWN") : state_variant_name(state->second.state),
        row.label.value_or("-"), column_number(row.current), column_number(row.pct_open),
        sqs == snapshot.sqs.end() ? std::string("-") : std::to_string(sqs->second.score), row.vwap_status.value_or("-"),
        gaps.empty() ? std::string("none") : fmt::format("{}", fmt::join(gaps, "/")));
}

void append_market(std::string& out, ScanSnapshot const& snapshot)
{
    // Sections come in a fixed order: market line, tape, confidence, census, then one line per
    // scanned ticker in snapshot order.
    out += fmt::format("\nMARKET SNAPSHOT as of {} (phase {}, market_hours={}):\n", snapshot.as_of,
        phase_variant_name(snapshot.phase), snapshot.market_hours ? "true" : "false");
    out += fmt::format("TAPE: {} | {}\n", snapshot.tape.headline, snapshot.tape.label);
    out += fmt::format("DATA CONFIDENCE: {} — {} (reasons: {})\n", confidence_variant_name(snapshot.confidence.level),
        snapshot.confidence.headline, fmt::join(snapshot.confidence.reasons, " · "));
    std::vector<std::string> census;
    census.reserve(snapshot.census.size());
    // Each census entry renders as its count, then its label, and the entries are joined with " ·
    // ".
    for (auto const& entry : snapshot.census)
        census.push_back(fmt::format("{} {}", entry.count, entry.label));
    out += fmt::format("CENSUS: {}\n", fmt::join(census, " · "));
    out += "\nTICKERS (id = ticker symbol; one line each):\n";
    out += "id | state | label | price | pct_open | SQS | vwap_status | gaps\n";
    for (auto const& row : snapshot.tickers)
        out += ticker_line(snapshot, row);
}

}

std::string system_message_text()
{
    std::string text(SYSTEM_PROMPT);
    text += '\n';
    text += OUTPUT_PROTOCOL;
    return text;
}

std::string build_turn_context(UiContext const& ui, ScanSnapshot const* snapshot, std::span<FollowRow const> follow)
{
    std::string out = "CURRENT SYSTEM STATE — rebuilt for THIS turn; it OVERRIDES anything earlier in the conversation.\n\n";
    // An empty view name reads as the scanner view, and no selection reads as "none".
    out += fmt::format("USER'S SCREEN: view={} selected={}\n", ui.view.empty() ? std::string_view("scanner") : std::string_view(ui.view),
        ui.selected ? std::string_view(*ui.selected) : std::string_view("none"));
    out += VISUAL_ENCODINGS;
    // Without a snapshot, the model is told that market questions cannot be answered yet.
    if (snapshot)
        append_market(out, *snapshot);
    else
        out += "\nMARKET DATA: no snapshot yet (first fetch pending) — every market question is UNANSWERABLE right now; say so.\n";
    std::vector<std::string> entries;
    entries.reserve(follow.size());
    for (auto const& row : follow)
        entries.push_back(row.load_bearing ? fmt::format("{} (load-bearing, cannot remove)", row.ticker) : row.ticker);
    out += "\nMUTABLE COLLECTIONS:\n";
    out += fmt::format("- follow_list (tools: follow_add, follow_remove; ids are ticker symbols): {}\n", fmt::join(entries, ", "));
    out += "\nEverything above is the authoritative screen state for THIS turn.\n";
    return out;
}

std::pair<std::string, std::string> split_think_blocks(std::string_view content)
{
    constexpr std::string_view open = "<think>";
    constexpr std::string_view close = "</think>";
    std::string answer;
    std::string thought;
    std::size_t at = 0;
    // Walks the text in alternation: "a<think>x</think>b<think>y" gives answer "ab" and thought
    // "xy". An unclosed block sends the rest to the thought, and a closing tag with no opener
    // stays in the answer.
    while (at < content.size()) {
        auto start = content.find(open, at);
        if (start == std::string_view::npos) {
            answer += content.substr(at);
            break;
        }
        answer += content.substr(at, start - at);
        auto inner = start + open.size();
        auto end = content.find(close, inner);
        if (end == std::string_view::npos) {
            thought += content.substr(inner);
            break;
        }
        thought += content.substr(inner, end - inner);
        at = end + close.size();
    }
    // Both parts are trimmed, so a reply made only of think text has an empty answer.
    return { std::string(trim(answer)), std::string(trim(thought)) };
}

std::shared_ptr<ScanSnapshot const> current_snapshot(App const& app)
{
    auto shared = app.state<ScanShared>();
    if (!shared)
        return nullptr;
    // The shared pointer is copied under the read lock; the result is null when no ScanShared
    // state is registered.
    std::shared_lock lock(shared->snapshot_lock);
    return shared->snapshot;
}

std::string get_ticker_result(ScanSnapshot const* snapshot, nlohmann::json const& args)
{
    std::string ticker;
    // A missing or non-string ticker leaves the symbol empty, which normally gets the "not in the
    // scanned universe" answer.
    if (auto found = args.find("ticker"); found != args.end() && found->is_string())
        ticker = unicode_upper(trim(found->get_ref<std::string const&>()));
    if (!snapshot)
        return fmt::format("get_ticker {}: no market snapshot yet", ticker);
    // Matching is exact on the trimmed, upper-cased symbol, so " aapl " finds AAPL.
    auto row = std::find_if(snapshot->tickers.begin(), snapshot->tickers.end(),
        [&](ScanRow const& candidate) { return candidate.ticker == ticker; });
    if (row == snapshot->tickers.end())
        return fmt::format("get_ticker {}: not in the scanned universe", ticker);
    // state stays empty without a state card, unlike the table's "UNKNOWN"; SQS reads "score
    // (grade)", or "-" when absent.
    std::string state;
    if (auto card = snapshot->states.find(ticker); card != snapshot->states.end())
        state = fmt::format("{} — {}", state_variant_name(card->second.state), card->second.headline);
    std::string sqs = "-";
    if (auto badge = snapshot->sqs.find(ticker); badge != snapshot->sqs.end())
        sqs = fmt::format("{} ({})", badge->second.score, badge->second.grade);
    // Unlike the context table, numbers use optional_float_debug_text here, and the answer adds
    // vwap, orh and orl.
    return fmt::format("get_ticker {}: state={}; label={}; price={}; pct_open={}; SQS={}; vwap={} ({}); orh={} orl={}; gaps={}",
        ticker, state, row->label.value_or("-"), optional_float_debug_text(row->current),
        optional_float_debug_text(row->pct_open), sqs, optional_float_debug_text(row->vwap), row->vwap_status.value_or("-"),
        optional_float_debug_text(row->orh), optional_float_debug_text(row->orl),
        fmt::join(missing_confirmation_inputs(*row), "/"));
}

std::string get_ticker_result(App const& app, nlohmann::json const& args)
{
    // The call holds its own snapshot pointer, so a snapshot published meanwhile does not change
    // the answer.
    auto snapshot = current_snapshot(app);
    return get_ticker_result(snapshot.get(), args);
}

}
