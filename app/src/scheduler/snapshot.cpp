/*
 * Turns a ScanSnapshot into the JSON text the scheduler emits, and turns a scan row into a JSON
 * object paired with its ticker. The top-level object, the five-minute view and the keyed maps are
 * assembled by hand through member, array_text and map_text. Their key order is therefore the
 * order of the calls and of each map's iteration. Leaf values are rendered separately through
 * dump_json and spliced in as already-encoded text, so every write callback must return exactly
 * one complete JSON value.
 */
#include <halvorn/app/scan_snapshot.h>

#include <halvorn/core/clock.h>

#include <string_view>

namespace halvorn {

namespace {

// Appends `"key":value` to an object's text that has been opened with '{'.
void member(std::string& out, std::string_view key, std::string const& value_text)
{
    // out must not be empty; a trailing '{' marks the first member, which takes no comma. Example:
    // starting from "{", member(out, "a", "1") gives {"a":1 and then member(out, "b", "2") gives
    // {"a":1,"b":2.
    if (out.back() != '{')
        out.push_back(',');
    // The key goes through JSON encoding, so it gets its quotes and any escaping; the value text
    // is appended verbatim.
    out += dump_json(OrderedJson(key));
    out.push_back(':');
    out += value_text;
}

template<class T, class Write> std::string array_text(std::vector<T> const& items, Write write)
{
    std::string out = "[";
    for (T const& item : items) {
        // A size above one means something already follows the '[', so later items are
        // comma-separated; an empty vector yields [].
        if (out.size() > 1)
            out.push_back(',');
        out += write(item);
    }
    out.push_back(']');
    return out;
}

template<class Map, class Write> std::string map_text(Map const& map, Write write)
{
    std::string out = "{";
    // Members come out in the map's own iteration order, and each key must convert to a
    // string_view for member.
    for (auto const& [key, value] : map)
        member(out, key, write(value));
    out.push_back('}');
    return out;
}

std::string census_entry_text(CensusEntry const& entry)
{
    OrderedJson j = OrderedJson::object();
    j["count"] = entry.count;
    j["label"] = entry.label;
    j["color"] = entry.color;
    return dump_json(j);
}

std::string tape_text(MarketTape const& tape)
{
    OrderedJson j = OrderedJson::object();
    j["label"] = tape.label;
    j["color"] = tape.color;
    j["headline"] = tape.headline;
    j["bullets"] = tape.bullets;
    return dump_json(j);
}

std::string confidence_text(DataConfidence const& confidence)
{
    OrderedJson j = OrderedJson::object();
    j["level"] = data_confidence_level_name(confidence.level);
    j["color"] = confidence.color;
    j["headline"] = confidence.headline;
    j["reasons"] = confidence.reasons;
    return dump_json(j);
}

std::string sqs_badge_text(SqsBadge const& badge)
{
    OrderedJson j = OrderedJson::object();
    j["side"] = badge.side;
    j["score"] = badge.score;
    j["grade"] = badge.grade;
    return dump_json(j);
}

std::string five_minute_view_text(FiveMinuteView const& view)
{
    std::string out = "{";
    member(out, "rows", array_text(view.rows, serialize_level_alert));
    // Booleans are written as literal text because member inserts value text unchanged.
    member(out, "frozen", view.frozen ? "true" : "false");
    // The capture time is wrapped as a JSON value and dumped, so it arrives quoted or as null
    // rather than as raw text.
    member(out, "captured_at", dump_json(json_text(view.captured_at)));
    member(out, "is_opening_capture", view.is_opening_capture ? "true" : "false");
    out.push_back('}');
    return out;
}

std::string sorted_object_text(Json const& object)
{
    return dump_json(object);
}

}

// The field order here is the key order of the emitted object; every key is always present.
std::string serialize_scan_snapshot(ScanSnapshot const& snapshot)
{
    std::string out = "{";
    member(out, "version", dump_json(OrderedJson(snapshot.version)));
    member(out, "as_of", dump_json(OrderedJson(snapshot.as_of)));
    member(out, "phase", dump_json(OrderedJson(session_phase_name(snapshot.phase))));
    member(out, "market_hours", snapshot.market_hours ? "true" : "false");
    member(out, "tickers", array_text(snapshot.tickers, serialize_scan_row));
    member(out, "states", map_text(snapshot.states, serialize_breakout_card));
    member(out, "census", array_text(snapshot.census, census_entry_text));
    member(out, "tape", tape_text(snapshot.tape));
    member(out, "confidence", confidence_text(snapshot.confidence));
    member(out, "sqs", map_text(snapshot.sqs, sqs_badge_text));
    member(out, "five_m", five_minute_view_text(snapshot.five_m));
    member(out, "readiness", array_text(snapshot.readiness, sorted_object_text));
    member(out, "key_levels", array_text(snapshot.key_levels, sorted_object_text));
    member(out, "sector_extra", array_text(snapshot.sector_extra, serialize_scan_row));
    member(out, "data_source", dump_json(OrderedJson(data_source_name(snapshot.data_source))));
    // A missing auth status is written as the JSON literal null rather than omitting the key.
    member(out, "schwab_auth",
        snapshot.schwab_auth ? serialize_schwab_auth_status(*snapshot.schwab_auth) : "null");
    out.push_back('}');
    return out;
}

std::string serialize_scan_row(ScanRow const& row)
{
    return dump_json(OrderedJson(row));
}

std::string serialize_breakout_card(BreakoutCard const& card)
{
    return dump_json(OrderedJson(card));
}

std::string serialize_level_alert(LevelAlert const& alert)
{
    return dump_json(OrderedJson(alert));
}

std::string serialize_schwab_auth_status(SchwabAuthStatus const& status)
{
    return dump_json(OrderedJson(status));
}

// Each row field becomes one key, with numbers and texts passed through json_number and json_text;
// the result is paired with the ticker in a RowObject.
RowObject scan_row_to_value(ScanRow const& row)
{
    Json j = Json::object();
    j["ticker"] = row.ticker;
    j["error"] = json_text<Json>(row.error);
    j["current"] = json_number<Json>(row.current);
    j["open_px"] = json_number<Json>(row.open_px);
    j["pct_open"] = json_number<Json>(row.pct_open);
    j["last_bar_ts"] = json_text<Json>(row.last_bar_ts);
    j["bar_age_min"] = json_number<Json>(row.bar_age_min);
    j["vwap"] = json_number<Json>(row.vwap);
    j["vwap_status"] = json_text<Json>(row.vwap_status);
    j["orh"] = json_number<Json>(row.orh);
    j["orl"] = json_number<Json>(row.orl);
    j["orb_status"] = json_text<Json>(row.orb_status);
    j["broke_orh"] = row.broke_orh;
    j["broke_orl"] = row.broke_orl;
    j["vol_ratio"] = json_number<Json>(row.vol_ratio);
    j["rs_vs_qqq"] = json_number<Json>(row.rs_vs_qqq);
    j["rs_vs_spy"] = json_number<Json>(row.rs_vs_spy);
    j["rs_vs_sector"] = json_number<Json>(row.rs_vs_sector);
    j["rs_qqq_unavailable"] = row.rs_qqq_unavailable;
    j["prev_close"] = json_number<Json>(row.prev_close);
    j["pct_prev"] = json_number<Json>(row.pct_prev);
    j["label"] = json_text<Json>(row.label);
    j["reason"] = json_text<Json>(row.reason);
    j["group"] = json_text<Json>(row.group);
    j["focus_status"] = json_text<Json>(row.focus_status);
    // The five-minute fields go into the same flat object as the row fields, so a shared key name
    // would overwrite the row's value.
    five_minute_fields_to_value(row.five_m, j);
    return RowObject { row.ticker, std::move(j) };
}

void five_minute_fields_to_value(FiveMinuteState const& f, Json& j)
{
    j["first_5m_high"] = json_number<Json>(f.first_5m_high);
    j["first_5m_low"] = json_number<Json>(f.first_5m_low);
    j["first_5m_range"] = json_number<Json>(f.first_5m_range);
    j["first_5m_range_pct"] = json_number<Json>(f.first_5m_range_pct);
    j["second_5m_close"] = json_number<Json>(f.second_5m_close);
    j["five_min_confirmed_side"] = json_text<Json>(f.five_min_confirmed_side);
    j["five_min_confirmed_level"] = json_number<Json>(f.five_min_confirmed_level);
    j["five_min_range_quality"] = json_text<Json>(f.five_min_range_quality);
    // These three fields, like notes and the flags below, are assigned directly without the
    // json_text or json_number wrappers used elsewhere.
    j["five_min_status"] = f.five_min_status;
    j["five_min_vwap_confirm"] = f.five_min_vwap_confirm;
    j["five_min_retest_status"] = json_text<Json>(f.five_min_retest_status);
    j["five_min_quality_score"] = f.five_min_quality_score;
    j["five_min_notes"] = f.five_min_notes;
    // The bar count alone goes through json_integer.
    j["first_5m_bar_count"] = json_integer<Json>(f.first_5m_bar_count);
    j["first_5m_incomplete"] = f.first_5m_incomplete;
    j["five_min_data_warning"] = f.five_min_data_warning;
}

}
