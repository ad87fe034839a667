#pragma once

// The records of one scan pass and of the snapshot it publishes. The steps that fill them live in
// the other scan modules; the snapshot's JSON form lives in snapshot.h.

#include <halvorn/core/clock.h>
#include <halvorn/core/json.h>
#include <halvorn/core/records.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halvorn {

// One chip of the census: how many tickers sit in one breakout state.
struct CensusEntry {
    std::uint64_t count = 0;
    std::string label;
    std::string color;
};

struct MarketTape {
    std::string label;
    std::string color;
    std::string headline;
    std::vector<std::string> bullets;
};

enum class DataConfidenceLevel { Green, Amber, Red };

// "GREEN", "AMBER", "RED".
constexpr std::string_view data_confidence_level_name(DataConfidenceLevel level)
{
    switch (level) {
    case DataConfidenceLevel::Green: return "GREEN";
    case DataConfidenceLevel::Amber: return "AMBER";
    case DataConfidenceLevel::Red: return "RED";
    }
    return "RED";
}

struct DataConfidence {
    DataConfidenceLevel level = DataConfidenceLevel::Green;
    std::string color;
    std::string headline;
    std::vector<std::string> reasons;
};

// The setup-quality card cut down to what the node field draws.
struct SqsBadge {
    std::string side; // "long", "short", "watch" or "chop"
    std::int64_t score = 0;
    std::string grade;
};

struct FiveMinuteView {
    std::vector<LevelAlert> rows; // at most 8, highest score first
    bool frozen = false;
    std::optional<std::string> captured_at;
    bool is_opening_capture = false;
};

enum class DataSourceKind { Yahoo, SchwabWithFallback, Schwab };

// "yahoo", "schwab+fallback", "schwab".
constexpr std::string_view data_source_name(DataSourceKind kind)
{
    switch (kind) {
    case DataSourceKind::Yahoo: return "yahoo";
    case DataSourceKind::SchwabWithFallback: return "schwab+fallback";
    case DataSourceKind::Schwab: return "schwab";
    }
    return "yahoo";
}

// The whole state of the live scan after one full pass; replaced whole by the next.
struct ScanSnapshot {
    std::uint32_t version = 0;
    std::string as_of;
    SessionPhase phase = SessionPhase::Closed;
    bool market_hours = false;
    std::vector<ScanRow> tickers;
    std::unordered_map<std::string, BreakoutCard> states;
    std::vector<CensusEntry> census;
    MarketTape tape;
    DataConfidence confidence;
    std::unordered_map<std::string, SqsBadge> sqs;
    FiveMinuteView five_m;
    std::vector<Json> readiness;  // ReadinessRow objects, keys sorted
    std::vector<Json> key_levels; // KeyLevelRow objects, keys sorted
    std::vector<ScanRow> sector_extra;
    DataSourceKind data_source = DataSourceKind::Yahoo;
    std::optional<SchwabAuthStatus> schwab_auth;
};

// What a pass reads of the day's pre-market file, per ticker.
struct PremarketHint {
    std::string ticker;
    std::string bias;
    std::string fade_risk;
    std::string fakeout_risk;
};

// What a pass takes from the day's pre-market and breadth files.
struct PremarketContext {
    std::vector<PremarketHint> hints;
    std::string macro_status;
    std::string breadth_status;
    std::string vix_status;
    std::string breadth_caution_level = "UNAVAILABLE";
    std::string breadth_warning_tags = "UNAVAILABLE";
    bool read_ok = false;
    // A pre-market file was found and read, whatever its date.
    bool premarket_found = false;
    // The pre-market file found is not today's.
    bool premarket_previous_day = false;
    // The newest breadth file is not today's.
    bool breadth_previous_day = false;
};

// A scan row in object form (keys sorted), paired with its ticker; made once per pass.
struct RowObject {
    std::string ticker;
    Json object;
};

// The opening five-minute capture the loop keeps from pass to pass; reset on a new New York date.
struct OpeningCapture {
    std::optional<Date> date;
    bool frozen = false;
    std::vector<LevelAlert> rows;
    std::optional<std::string> captured_at;
};

}
