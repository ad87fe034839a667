#pragma once

// The scan view's two reads of the live scan: the latest snapshot, and the detail card of one
// scanned ticker (setup-quality card, breakout card, missing confirmation inputs, why it has no
// rated setup, and the research notes behind the seven setup-quality factors). Both read only the
// snapshot the scan loop stored; neither fetches, reads a file or touches the database.

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/states/states.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>

#include <array>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr char const* NO_MARKET_SNAPSHOT = "no market snapshot yet";

struct ResearchNote {
    std::string_view factor;
    std::string_view note;
};

// One note per setup-quality factor, in the order (and with the names) of the card's components.
extern std::array<ResearchNote, 7> const RESEARCH_NOTES;

// The snapshot as "scan:state" carries it, or "null" before the loop has stored one.
std::string scan_get_state(ScanShared& shared);

// TickerDetail: {breakout, chop_reason, gaps, report, research_notes}, keys sorted. `now` is the
// request's New York time (the setup-quality card's time windows read it). Fails with
// "no market snapshot yet" or "{ticker} is not in the scanned universe" (the ticker as given).
ErrorOr<Json> scan_select_ticker(ScanShared& shared, std::string const& ticker, NyDateTime const& now);

CommandResult cmd_scan_get_state(App const& app, CommandArgs const& args, std::string_view name);
CommandResult cmd_scan_select_ticker(App const& app, CommandArgs const& args, std::string_view name);

}
