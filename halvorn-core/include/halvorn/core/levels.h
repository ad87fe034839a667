#pragma once

// A ticker's named key levels (prior day, pre-market, opening range, VWAP, round number) and the
// rows that carry each ticker's nearest level to the screen and the key-level file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <halvorn/core/json.h>

namespace halvorn {

struct PriceLevel {
    std::string name; // "PDH", "PDL", "PDC", "PMH", "PML", "ORH15", "ORL15", "ORH5", "ORL5", "VWAP", "RN"
    double price = 0.0; // 2 decimals
};

struct NearestLevel {
    std::string name;
    double price = 0.0;
    double distance_pct = 0.0; // 3 decimals
    bool above_price = false;
};

// The scan loop's nearest-level record of one ticker.
struct KeyLevelRecord {
    std::string ticker;
    double current = 0.0;
    std::string nearest_level_type;
    double nearest_level_price = 0.0;
    double distance_abs = 0.0;
    double distance_pct = 0.0;
    bool level_above_price = false;
    std::vector<NearestLevel> nearest_levels; // up to five; not written out
    std::string bias;
    std::string vwap_alignment;
    std::string volume_confirmation;
    std::string rs_state;
    std::int64_t quality_score = 0;
    std::string action_note;
};

// Round-number spacing for a price above 0: 0.5 below 20, 1 below 100, 5 below 500, else 10.
double round_number_step(double price);

// Appends {name, price to 2 decimals} when the value (nullptr: missing) reads as a number: a
// JSON number, a boolean as 1 or 0, or a trimmed text that parses.
void push_level(std::vector<PriceLevel>& levels, std::string_view name, const Json* value);
void push_level(std::vector<PriceLevel>& levels, std::string_view name, const OrderedJson* value);

// The row's levels in the fixed order PDH ... VWAP, RN. Absent only when "current" holds a text,
// a list or an object (the callers then skip the ticker). Takes key-sorted and typed-record rows.
std::optional<std::vector<PriceLevel>> collect_key_levels(const Json& row);
std::optional<std::vector<PriceLevel>> collect_key_levels(const OrderedJson& row);

// One thirteen-key object per record, in order; non-finite numbers are null.
std::vector<Json> key_level_rows(std::span<const KeyLevelRecord> records);

}
