#pragma once

// The JSON form of the scan snapshot and of the records it carries, as the window reads it.
// Compact UTF-8 through dump_json: typed records keep their field order, objects built key by key
// (readiness and key-level rows, the object form of a scan row) are written with sorted keys, and
// an absent or non-finite float is null. Writing never fails.

#include <halvorn/app/scan/records.h>
#include <halvorn/core/json.h>
#include <halvorn/core/records.h>

#include <string>

namespace halvorn {

// The whole snapshot, fields in wire order: version, as_of, phase, market_hours, tickers, states,
// census, tape, confidence, sqs, five_m, readiness, key_levels, sector_extra, data_source,
// schwab_auth. "states" and "sqs" follow the iteration order of their hash maps; "schwab_auth" is
// null while no status has been recorded.
std::string serialize_scan_snapshot(ScanSnapshot const& snapshot);

// One scan row: 41 keys, "ticker" first, the 16 five-minute fields last.
std::string serialize_scan_row(ScanRow const& row);

// {state, headline, detail, color, distance_pct}.
std::string serialize_breakout_card(BreakoutCard const& card);

// {ticker, direction, level, current, status, vwap_ok, vwap_known, retest, score, notes,
// incomplete, bar_count, data_warning}.
std::string serialize_level_alert(LevelAlert const& alert);

// {ok, reason, message, at}; also the whole result of the schwab_status command.
std::string serialize_schwab_auth_status(SchwabAuthStatus const& status);

// The snapshot's own records, fields in wire order.
void to_json(OrderedJson& j, CensusEntry const& entry);
void to_json(OrderedJson& j, MarketTape const& tape);
void to_json(OrderedJson& j, DataConfidence const& confidence);
void to_json(OrderedJson& j, SqsBadge const& badge);
void to_json(OrderedJson& j, FiveMinuteView const& view);

// The row's ticker with the object form of the row: the same 41 keys and values as
// serialize_scan_row, keys sorted ("bar_age_min" first, "vwap_status" last).
RowObject scan_row_to_value(ScanRow const& row);

// Adds the 16 five-minute fields to `object` (replacing members of the same names).
void five_minute_fields_to_value(FiveMinuteState const& state, Json& object);

}
