/*
 * Turns scan results into JSON text. serialize_scan_snapshot writes the snapshot field by field
 * into one OrderedJson object, with nested records converted by the to_json overloads here and
 * other record types through their own OrderedJson conversions. The single-record serializers dump
 * one converted value each. scan_row_to_value instead builds a plain Json object for one row and
 * pairs it with the row's ticker.
 */
#include <halvorn/app/scan/snapshot.h>

#include <halvorn/core/clock.h>

namespace halvorn {

namespace {

// The hash-keyed maps go out in their own iteration order.
template<class Map>
OrderedJson map_value(Map const& map)
{
    OrderedJson j = OrderedJson::object();
    for (auto const& [key, value] : map)
        j[key] = OrderedJson(value);
    return j;
}

// Converts each element, in vector order, into one JSON array.
template<class T>
OrderedJson array_value(std::vector<T> const& items)
{
    OrderedJson j = OrderedJson::array();
    for (T const& item : items)
        j.push_back(OrderedJson(item));
    return j;
}

}

void to_json(OrderedJson& j, CensusEntry const& entry)
{
    j = OrderedJson::object();
    j["count"] = entry.count;
    j["label"] = entry.label;
    j["color"] = entry.color;
}

void to_json(OrderedJson& j, MarketTape const& tape)
{
    j = OrderedJson::object();
    j["label"] = tape.label;
    j["color"] = tape.color;
    j["headline"] = tape.headline;
    j["bullets"] = tape.bullets;
}

void to_json(OrderedJson& j, DataConfidence const& confidence)
{
    j = OrderedJson::object();
    // The level goes out as its name text, not as a number.
    j["level"] = data_confidence_level_name(confidence.level);
    j["color"] = confidence.color;
    j["headline"] = confidence.headline;
    j["reasons"] = confidence.reasons;
}

void to_json(OrderedJson& j, SqsBadge const& badge)
{
    j = OrderedJson::object();
    j["side"] = badge.side;
    j["score"] = badge.score;
    j["grade"] = badge.grade;
}

void to_json(OrderedJson& j, FiveMinuteView const& view)
{
    j = OrderedJson::object();
    j["rows"] = array_value(view.rows);
    j["frozen"] = view.frozen;
    j["captured_at"] = json_text(view.captured_at);
    j["is_opening_capture"] = view.is_opening_capture;
}

// Keys are assigned in a fixed order, and with OrderedJson that order is the order written out, so
// key order is part of the format.
std::string serialize_scan_snapshot(ScanSnapshot const& snapshot)
{
    OrderedJson j = OrderedJson::object();
    j["version"] = snapshot.version;
    j["as_of"] = snapshot.as_of;
    j["phase"] = session_phase_name(snapshot.phase);
    j["market_hours"] = snapshot.market_hours;
    j["tickers"] = array_value(snapshot.tickers);
    j["states"] = map_value(snapshot.states);
    j["census"] = array_value(snapshot.census);
    j["tape"] = OrderedJson(snapshot.tape);
    j["confidence"] = OrderedJson(snapshot.confidence);
    j["sqs"] = map_value(snapshot.sqs);
    j["five_m"] = OrderedJson(snapshot.five_m);
    // Key-sorted objects keep their sorted order in a typed record.
    j["readiness"] = array_value(snapshot.readiness);
    j["key_levels"] = array_value(snapshot.key_levels);
    j["sector_extra"] = array_value(snapshot.sector_extra);
    j["data_source"] = data_source_name(snapshot.data_source);
    // An absent auth status is written as null, so the key is present either way.
    j["schwab_auth"] = snapshot.schwab_auth ? OrderedJson(*snapshot.schwab_auth) : OrderedJson(nullptr);
    return dump_json(j);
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

// Builds a plain Json object with the row's fields first and then its five-minute fields in the
// same object, and pairs it with the row's ticker.
RowObject scan_row_to_value(ScanRow const& row)
{
    Json j = Json::object();
    add_scan_row_fields(j, row);
    five_minute_fields_to_value(row.five_m, j);
    return RowObject { row.ticker, std::move(j) };
}

// Thin wrapper over add_five_minute_fields that takes the arguments in the other order.
void five_minute_fields_to_value(FiveMinuteState const& f, Json& j)
{
    add_five_minute_fields(j, f);
}

}
