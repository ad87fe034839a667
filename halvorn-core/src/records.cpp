/*
 * Turns enums into fixed text names and writes record structs into JSON objects one field at a
 * time, with optional values written through the json_number, json_text and json_integer helpers.
 * Breakout states use one table for both directions of lookup. A ScanRow becomes a single flat
 * object: its scan fields first, then its five-minute fields, with no nested object. Each to_json
 * overload first resets its target to an empty object, so anything already in it is discarded.
 */
#include <halvorn/core/records.h>

#include <array>

namespace halvorn {

namespace {

// Both lookups below scan this table in order. Values and names must stay one-to-one; with a
// duplicate name, breakout_state_from_name would return the first match.
constexpr std::array<std::pair<BreakoutState, std::string_view>, 8> breakout_state_names{{
    {BreakoutState::BreakingOut, "BREAKING_OUT"},
    {BreakoutState::BreakingDown, "BREAKING_DOWN"},
    {BreakoutState::Coiling, "COILING"},
    {BreakoutState::FailedBreak, "FAILED_BREAK"},
    {BreakoutState::NoBreakout, "NO_BREAKOUT"},
    {BreakoutState::Forming, "FORMING"},
    {BreakoutState::PreOpen, "PRE_OPEN"},
    {BreakoutState::Unknown, "UNKNOWN"},
}};

}

std::string_view breakout_state_name(BreakoutState state)
{
    for (const auto& [value, name] : breakout_state_names)
        if (value == state)
            return name;
    // A value missing from the table falls back to "UNKNOWN", the same text as
    // BreakoutState::Unknown, so the round trip turns such values into Unknown.
    return "UNKNOWN";
}

// Matching is exact and case-sensitive. Text not in the table gives nullopt rather than Unknown;
// only the literal "UNKNOWN" maps to Unknown.
std::optional<BreakoutState> breakout_state_from_name(std::string_view name)
{
    for (const auto& [value, text] : breakout_state_names)
        if (text == name)
            return value;
    return std::nullopt;
}

std::string_view credential_source_name(CredentialSource source)
{
    switch (source) {
    case CredentialSource::Keyring:
        return "keyring";
    case CredentialSource::EnvVar:
        return "env_var";
    case CredentialSource::EnvFile:
        return "env_file";
    case CredentialSource::Absent:
        return "absent";
    }
    // Reached only for an enum value that matches no case, which is then reported like Absent.
    return "absent";
}

// Adds keys to an existing object without clearing it, so a key already present is overwritten and
// other keys are kept. to_json calls it after resetting the target.
template<class J>
void add_scan_row_fields(J& j, const ScanRow& row)
{
    j["ticker"] = row.ticker;
    j["error"] = json_text<J>(row.error);
    j["current"] = json_number<J>(row.current);
    j["open_px"] = json_number<J>(row.open_px);
    j["pct_open"] = json_number<J>(row.pct_open);
    j["last_bar_ts"] = json_text<J>(row.last_bar_ts);
    j["bar_age_min"] = json_number<J>(row.bar_age_min);
    j["vwap"] = json_number<J>(row.vwap);
    j["vwap_status"] = json_text<J>(row.vwap_status);
    j["orh"] = json_number<J>(row.orh);
    j["orl"] = json_number<J>(row.orl);
    j["orb_status"] = json_text<J>(row.orb_status);
    // These three values are assigned directly, with no helper.
    j["broke_orh"] = row.broke_orh;
    j["broke_orl"] = row.broke_orl;
    j["vol_ratio"] = json_number<J>(row.vol_ratio);
    j["rs_vs_qqq"] = json_number<J>(row.rs_vs_qqq);
    j["rs_vs_spy"] = json_number<J>(row.rs_vs_spy);
    j["rs_vs_sector"] = json_number<J>(row.rs_vs_sector);
    j["rs_qqq_unavailable"] = row.rs_qqq_unavailable;
    j["prev_close"] = json_number<J>(row.prev_close);
    j["pct_prev"] = json_number<J>(row.pct_prev);
    j["label"] = json_text<J>(row.label);
    j["reason"] = json_text<J>(row.reason);
    j["group"] = json_text<J>(row.group);
    j["focus_status"] = json_text<J>(row.focus_status);
}

// Writes the five-minute state under its own key names, so it can share one object with the scan
// fields without any key clashing.
template<class J>
void add_five_minute_fields(J& j, const FiveMinuteState& f)
{
    j["first_5m_high"] = json_number<J>(f.first_5m_high);
    j["first_5m_low"] = json_number<J>(f.first_5m_low);
    j["first_5m_range"] = json_number<J>(f.first_5m_range);
    j["first_5m_range_pct"] = json_number<J>(f.first_5m_range_pct);
    j["second_5m_close"] = json_number<J>(f.second_5m_close);
    j["five_min_confirmed_side"] = json_text<J>(f.five_min_confirmed_side);
    j["five_min_confirmed_level"] = json_number<J>(f.five_min_confirmed_level);
    j["five_min_range_quality"] = json_text<J>(f.five_min_range_quality);
    j["five_min_status"] = f.five_min_status;
    j["five_min_vwap_confirm"] = f.five_min_vwap_confirm;
    j["five_min_retest_status"] = json_text<J>(f.five_min_retest_status);
    j["five_min_quality_score"] = f.five_min_quality_score;
    j["five_min_notes"] = f.five_min_notes;
    j["first_5m_bar_count"] = json_integer<J>(f.first_5m_bar_count);
    j["first_5m_incomplete"] = f.first_5m_incomplete;
    j["five_min_data_warning"] = f.five_min_data_warning;
}

// Explicit instantiations let the template bodies live in this file. Callers elsewhere can use
// them only with Json or OrderedJson.
template void add_scan_row_fields(Json&, const ScanRow&);
template void add_scan_row_fields(OrderedJson&, const ScanRow&);
template void add_five_minute_fields(Json&, const FiveMinuteState&);
template void add_five_minute_fields(OrderedJson&, const FiveMinuteState&);

// Five-minute keys follow the scan keys at the same level of the object.
void to_json(OrderedJson& j, const ScanRow& row)
{
    j = OrderedJson::object();
    add_scan_row_fields(j, row);
    add_five_minute_fields(j, row.five_m);
}

void to_json(OrderedJson& j, const LevelAlert& alert)
{
    j = OrderedJson::object();
    j["ticker"] = alert.ticker;
    j["direction"] = alert.direction;
    j["level"] = json_number(alert.level);
    j["current"] = json_number(alert.current);
    j["status"] = alert.status;
    j["vwap_ok"] = alert.vwap_ok;
    j["vwap_known"] = alert.vwap_known;
    j["retest"] = json_text(alert.retest);
    j["score"] = alert.score;
    j["notes"] = alert.notes;
    j["incomplete"] = alert.incomplete;
    j["bar_count"] = json_integer(alert.bar_count);
    j["data_warning"] = alert.data_warning;
}

// The state is written as its table name, so breakout_state_from_name can read it back.
void to_json(OrderedJson& j, const BreakoutCard& card)
{
    j = OrderedJson::object();
    j["state"] = breakout_state_name(card.state);
    j["headline"] = card.headline;
    j["detail"] = card.detail;
    j["color"] = card.color;
    j["distance_pct"] = json_number(card.distance_pct);
}

void to_json(OrderedJson& j, const SchwabAuthStatus& status)
{
    j = OrderedJson::object();
    j["ok"] = status.ok;
    j["reason"] = status.reason;
    j["message"] = json_text(status.message);
    j["at"] = json_text(status.at);
}

// Only whether a credential is present and the name of its source are written.
void to_json(OrderedJson& j, const CredentialStatus& status)
{
    j = OrderedJson::object();
    j["present"] = status.present;
    j["source"] = credential_source_name(status.source);
}

void to_json(OrderedJson& j, const FollowRow& row)
{
    j = OrderedJson::object();
    j["ticker"] = row.ticker;
    j["load_bearing"] = row.load_bearing;
    j["added_at"] = row.added_at;
}

void to_json(OrderedJson& j, const ChatMessage& message)
{
    j = OrderedJson::object();
    j["id"] = message.id;
    j["role"] = message.role;
    j["content"] = message.content;
    j["reasoning"] = json_text(message.reasoning);
    j["created_at"] = message.created_at;
}

void to_json(OrderedJson& j, const IntakeApproveReq& req)
{
    j = OrderedJson::object();
    j["ticker"] = req.ticker;
    j["direction"] = req.direction;
    j["entry_date"] = req.entry_date;
    j["entry_time"] = req.entry_time;
    j["entry_price"] = json_number(req.entry_price);
    j["stop_price"] = json_number(req.stop_price);
    j["exit_time"] = json_text(req.exit_time);
    j["exit_price"] = json_number(req.exit_price);
    j["notes"] = req.notes;
    j["source"] = req.source;
}

}
