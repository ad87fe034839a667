#pragma once

// Trade readiness of one scanned ticker: where the price stands against its zones of key levels
// (location) and how far the row's confirmation inputs agree, combined into a 0-100 score.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <halvorn/core/json.h>
#include <halvorn/core/level_zone.h>
#include <halvorn/core/levels.h>

namespace halvorn {

// PDH/PDL 100, PMH/PML 95, ORH15/ORL15 90, ORH5/ORL5 85, VWAP 80, PDC 75, RN 55, else 0.
std::int64_t level_importance(std::string_view name);

// Scores one group of levels on one side; none only for an empty group.
std::optional<LevelZone> score_level_zone(std::string_view side, std::span<const PriceLevel> members, double current);

// Groups the levels into zones above (price >= current) and below, best zone first. current > 0.
std::vector<LevelZone> build_level_zones(std::span<const PriceLevel> levels, double current);

struct ReadinessLine {
    std::string mark; // "✓", "○", "✗" or "—"
    std::string text;
};

// 0-100 from the zone's score.
std::int64_t location_score(const LevelZone& zone);

// "LONG" for a zone above the price, "SHORT" below.
std::string zone_bias(const LevelZone& zone);

// "ORH15+VWAP zone 0.12% above — importance 90, confluence +8 → Location 98".
ReadinessLine location_line(const LevelZone& zone);

struct ConfirmationFactor {
    std::string key;
    std::string label;
    double weight = 0.0;
    bool present = false;
    double value = 0.0; // 0 to 1
};

struct PriceObjective {
    std::string name;
    double price = 0.0;
    double diff = 0.0;     // price - current, 2 decimals
    double dist_pct = 0.0; // |diff| / current * 100, 3 decimals
};

struct ReadinessAssessment {
    std::string ticker;
    double current = 0.0; // 2 decimals
    std::int64_t readiness = 0;
    std::int64_t location_score = 0;
    std::int64_t confirmation_score = 0;
    std::string grade;
    std::string bias;
    LevelZone best_zone;
    std::vector<LevelZone> zones; // best first
    std::vector<ReadinessLine> lines;
    std::vector<PriceObjective> upside;   // at most 4, nearest first
    std::vector<PriceObjective> downside; // at most 4, nearest first
    std::vector<std::string> notes;
};

// "A+" from 90, "A" from 80, "B" from 70, "C" from 60, "—" below.
std::string readiness_grade(std::int64_t readiness);

// Relative strength against the sector fund, signed for the bias, as 0-1; none without it.
std::optional<double> sector_rs_factor(const Json& row, std::string_view bias);
std::optional<double> sector_rs_factor(const OrderedJson& row, std::string_view bias);

// The readiness of one scan-row object (key-sorted or a typed record's); none when the row has no
// usable price or levels.
std::optional<ReadinessAssessment> assess_readiness(const Json& row);
std::optional<ReadinessAssessment> assess_readiness(const OrderedJson& row);

// One fifteen-key object per record, in order.
std::vector<Json> readiness_rows(std::span<const ReadinessAssessment> records);

}
