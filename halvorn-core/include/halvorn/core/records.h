#pragma once

// Records that cross module boundaries as typed values, with JSON writers that keep declaration
// order (OrderedJson). An absent optional value, and a float that is not finite, is written as null.

#include <halvorn/core/bar.h>
#include <halvorn/core/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// The first five-minute candle of a scan row: sixteen fields written flat inside the row.
struct FiveMinuteState {
    std::optional<double> first_5m_high;
    std::optional<double> first_5m_low;
    std::optional<double> first_5m_range;
    std::optional<double> first_5m_range_pct;
    std::optional<double> second_5m_close;
    std::optional<std::string> five_min_confirmed_side; // "UPSIDE" or "DOWNSIDE"
    std::optional<double> five_min_confirmed_level;
    std::optional<std::string> five_min_range_quality;  // "5M_RANGE_TOO_TIGHT", "5M_RANGE_TRADABLE", "5M_RANGE_TOO_WIDE"
    std::string five_min_status = "5M_FORMING";
    bool five_min_vwap_confirm = false;
    std::optional<std::string> five_min_retest_status;  // "HOLD", "LOST", "REJECT" or "RECLAIMED"
    std::int64_t five_min_quality_score = 0;
    std::string five_min_notes;
    std::optional<std::int64_t> first_5m_bar_count;
    bool first_5m_incomplete = false;
    std::string five_min_data_warning;
};

// One ticker's row of the live scan; written as 41 keys in this order, the five-minute fields last.
struct ScanRow {
    std::string ticker;
    std::optional<std::string> error;
    std::optional<double> current;
    std::optional<double> open_px;
    std::optional<double> pct_open;
    std::optional<std::string> last_bar_ts;
    std::optional<double> bar_age_min;
    std::optional<double> vwap;
    std::optional<std::string> vwap_status; // "Above", "Below", "Near" or "N/A"
    std::optional<double> orh;
    std::optional<double> orl;
    std::optional<std::string> orb_status;
    bool broke_orh = false;
    bool broke_orl = false;
    std::optional<double> vol_ratio;
    std::optional<double> rs_vs_qqq;
    std::optional<double> rs_vs_spy;
    std::optional<double> rs_vs_sector;
    bool rs_qqq_unavailable = false;
    std::optional<double> prev_close;
    std::optional<double> pct_prev;
    std::optional<std::string> label;
    std::optional<std::string> reason;
    std::optional<std::string> group;
    std::optional<std::string> focus_status;
    FiveMinuteState five_m;
};

// One row of the opening five-minute view.
struct LevelAlert {
    std::string ticker;
    std::string direction; // "LONG" or "SHORT"
    std::optional<double> level;
    std::optional<double> current;
    std::string status;
    bool vwap_ok = false;
    bool vwap_known = false;
    std::optional<std::string> retest;
    std::int64_t score = 0;
    std::string notes;
    bool incomplete = false;
    std::optional<std::int64_t> bar_count;
    std::string data_warning;
};

enum class BreakoutState { BreakingOut, BreakingDown, Coiling, FailedBreak, NoBreakout, Forming, PreOpen, Unknown };

// "BREAKING_OUT", "BREAKING_DOWN", "COILING", "FAILED_BREAK", "NO_BREAKOUT", "FORMING", "PRE_OPEN", "UNKNOWN".
std::string_view breakout_state_name(BreakoutState state);
std::optional<BreakoutState> breakout_state_from_name(std::string_view name);

// JSON carries the wire name (never the enumerator's number).
template<class BasicJson>
void to_json(BasicJson& j, const BreakoutState& state)
{
    j = breakout_state_name(state);
}

struct BreakoutCard {
    BreakoutState state = BreakoutState::Unknown;
    std::string headline;
    std::string detail;
    std::string color; // "#" and six hexadecimal digits
    std::optional<double> distance_pct;
};

// The broker-login status; "ok" until a token attempt fails.
struct SchwabAuthStatus {
    bool ok = true;
    std::string reason = "ok"; // "ok", "network", "expired" or "unknown"
    std::optional<std::string> message;
    std::optional<std::string> at; // RFC 3339 UTC time of the last token attempt, "+00:00"
};

// Where a credential value came from, in lookup order.
enum class CredentialSource { Keyring, EnvVar, EnvFile, Absent };

// "keyring", "env_var", "env_file", "absent".
std::string_view credential_source_name(CredentialSource source);

template<class BasicJson>
void to_json(BasicJson& j, const CredentialSource& source)
{
    j = credential_source_name(source);
}

// One credential's status; never carries the credential text.
struct CredentialStatus {
    bool present = false;
    CredentialSource source = CredentialSource::Absent;
};

struct FollowRow {
    std::string ticker;
    bool load_bearing = false;
    std::int64_t added_at = 0; // milliseconds since the Unix epoch
};

struct ChatMessage {
    std::int64_t id = 0;
    std::string role; // "user" or "assistant"
    std::string content;
    std::optional<std::string> reasoning;
    std::int64_t created_at = 0; // milliseconds since the Unix epoch
};

// The trade the user approves on the intake screen; the command reader fills it and the intake
// rules check its values.
struct IntakeApproveReq {
    std::string ticker;
    std::string direction;
    std::string entry_date;
    std::string entry_time;
    std::optional<double> entry_price;
    std::optional<double> stop_price;
    std::optional<std::string> exit_time;
    std::optional<double> exit_price;
    std::string notes;
    std::string source;
};

// The row's 25 own fields, and the sixteen five-minute fields, added to an object of either JSON
// kind (a typed record keeps this order; a key-sorted object sorts them).
template<class J>
void add_scan_row_fields(J& j, const ScanRow& row);
template<class J>
void add_five_minute_fields(J& j, const FiveMinuteState& f);

void to_json(OrderedJson& j, const ScanRow& row);
void to_json(OrderedJson& j, const LevelAlert& alert);
void to_json(OrderedJson& j, const BreakoutCard& card);
void to_json(OrderedJson& j, const SchwabAuthStatus& status);
void to_json(OrderedJson& j, const CredentialStatus& status);
void to_json(OrderedJson& j, const FollowRow& row);
void to_json(OrderedJson& j, const ChatMessage& message);
void to_json(OrderedJson& j, const IntakeApproveReq& req);


}
