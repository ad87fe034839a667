#pragma once

// A zone is a run of key levels close together on one side of the price; readiness scores zones
// and the intake rules label them.

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn {

struct ZoneLevel {
    std::string name;
    double price = 0.0;
    double dist_pct = 0.0; // |current - price| / current * 100, 3 decimals
};

struct LevelZone {
    std::string side;              // "above" or "below"
    std::vector<ZoneLevel> levels; // nearest first
    std::string primary;           // member name with the highest importance
    double score = 0.0;
    double nearest_pct = 0.0;
    std::int64_t confluence_bonus = 0;
    std::uint64_t distinct_levels = 0;
};

}
