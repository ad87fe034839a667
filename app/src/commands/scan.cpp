/*
 * Serves the scan screen's two read commands from the latest scan snapshot held in ScanShared.
 * Both commands first copy the snapshot pointer under a shared lock, then work on that copy
 * without holding the lock. The state command serializes the whole snapshot, or returns the text
 * null before any snapshot exists. Selecting a ticker finds the row in the same snapshot and
 * builds a detail object from its breakout card, its no-setup reason, its missing confirmation
 * inputs, an SQS report and the fixed research notes.
 */
#include <halvorn/app/commands/scan.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/app/scan/snapshot.h>
#include <halvorn/core/breakout.h>
#include <halvorn/core/clock.h>
#include <halvorn/core/no_setup.h>
#include <halvorn/core/sqs.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <shared_mutex>

namespace halvorn {

// Seven fixed factor/note pairs. Every ticker selection copies all of them, in this order, into
// research_notes, so the text is the same for every row.
std::array<ResearchNote, 7> const RESEARCH_NOTES { {
    { "Market/Sector Context",
        "Most of a single stock's intraday move is the market and its industry moving together, not the stock "
        "on its own. Trading with the tape removes a headwind the stock cannot control." },
    { "Relative Strength/Weakness",
        "Cross-sectional momentum: stocks that have recently outperformed their peers tend to keep "
        "outperforming over short horizons. Intraday, the direction of the first half-hour carries "
        "information about the rest of the session." },
    { "ORB Structure",
        "The opening range brackets the opening auction, the day's densest information event, and "
        "early-session direction tends to predict later-session direction. The opening-range breakout "
        "playbook itself is practitioner lineage, not academic proof that it pays." },
    { "VWAP Control",
        "VWAP is the institutional execution benchmark. Price above or below it says which side of the "
        "average participant's cost basis the tape is trading on: who is in control, not where price is going." },
    { "Location/Risk-Reward",
        "Short-horizon overextension tends to mean-revert (the short-term reversal effect). Chasing an "
        "extended price stretches the distance from entry to invalidation, and the penalty prices that in." },
    { "Volume/Participation",
        "Volume validates price: moves made on above-average participation carry more follow-through than "
        "moves made on thin volume." },
    { "Time/Event Risk",
        "Intraday volume and volatility are U-shaped, heaviest at the open and dead at midday, and scheduled "
        "macro releases spike volatility. The time-window weights follow that curve." },
} };

namespace {

std::shared_ptr<ScanSnapshot const> stored_snapshot(ScanShared& shared)
{
    // Readers take the pointer and let go: a stored snapshot never changes, and the loop's swap
    // waits only for this copy.
    std::shared_lock lock(shared.snapshot_lock);
    // Copying the shared_ptr keeps this snapshot alive for the caller even if the loop stores a
    // newer one right after the lock is released.
    return shared.snapshot;
}

Json breakout_value(BreakoutCard const& card)
{
    // Flattens a breakout card into five keys. The state enum is sent as its name text, not as a
    // number.
    Json value = Json::object();
    value["color"] = card.color;
    value["detail"] = card.detail;
    value["distance_pct"] = json_number<Json>(card.distance_pct);
    value["headline"] = card.headline;
    value["state"] = std::string(breakout_state_name(card.state));
    return value;
}

}

// Returns the snapshot's serialized text, or the literal JSON null when the loop has not stored a
// snapshot yet, so the caller gets valid JSON either way.
std::string scan_get_state(ScanShared& shared)
{
    auto snapshot = stored_snapshot(shared);
    if (!snapshot)
        return "null";
    return serialize_scan_snapshot(*snapshot);
}

// Builds the detail panel for one ticker. The time is a parameter here, and the command passes the
// real clock's current time.
ErrorOr<Json> scan_select_ticker(ScanShared& shared, std::string const& ticker, NyDateTime const& now)
{
    auto snapshot = stored_snapshot(shared);
    if (!snapshot)
        return fail(std::string(NO_MARKET_SNAPSHOT));
    auto const& rows = snapshot->tickers;
    // The match is exact and case-sensitive on the ticker text, and the first matching row wins.
    // For example, a row whose ticker is AAPL is not found by aapl.
    auto found = std::find_if(rows.begin(), rows.end(), [&](ScanRow const& row) { return row.ticker == ticker; });
    if (found == rows.end())
        return fail(fmt::format("{} is not in the scanned universe", ticker));
    // This reference stays valid for the whole call because the local shared_ptr keeps the
    // snapshot alive.
    ScanRow const& row = *found;

    Json notes = Json::array();
    for (auto const& entry : RESEARCH_NOTES) {
        Json note = Json::object();
        note["factor"] = std::string(entry.factor);
        note["note"] = std::string(entry.note);
        notes.push_back(std::move(note));
    }
    auto const reason = no_setup_reason(row);
    Json chop_reason = Json::object();
    chop_reason["kind"] = reason.code;
    chop_reason["text"] = reason.message;

    Json detail = Json::object();
    detail["breakout"] = breakout_value(breakout_card(row));
    detail["chop_reason"] = std::move(chop_reason);
    detail["gaps"] = missing_confirmation_inputs(row);
    // The SQS card receives every scanned row, not just this one, along with the side chosen from
    // this row's label.
    detail["report"] = build_sqs_card(ticker, row, rows, now, sqs_side_for_label(row.label));
    detail["research_notes"] = std::move(notes);
    return detail;
}

CommandResult cmd_scan_get_state(App const& app, CommandArgs const&, std::string_view name)
{
    auto shared = TRY(command_state<ScanShared>(app, "shared", name));
    return scan_get_state(*shared);
}

CommandResult cmd_scan_select_ticker(App const& app, CommandArgs const& args, std::string_view name)
{
    auto shared = TRY(command_state<ScanShared>(app, "shared", name));
    auto ticker = TRY(arg_text(args, "ticker", name));
    auto detail = TRY(scan_select_ticker(*shared, ticker, real_clock().now()));
    return dump_json(detail);
}

}
