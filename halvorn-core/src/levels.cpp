#include <halvorn/core/levels.h>
#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>

namespace halvorn {

namespace {

const Json* member(const Json& row, std::string_view key)
{
    return json_member(row, key);
}

}

double round_number_step(double price)
{
    if (price < 20.0)
        return 0.5;
    if (price < 100.0)
        return 1.0;
    if (price < 500.0)
        return 5.0;
    return 10.0;
}

void push_level(std::vector<PriceLevel>& levels, std::string_view name, const nlohmann::json* value)
{
    if (std::optional<double> number = value ? json_number_lenient(*value) : std::nullopt)
        levels.push_back({std::string(name), round_to(*number, 2)});
}

std::optional<std::vector<PriceLevel>> collect_key_levels(const nlohmann::json& row)
{
    std::vector<PriceLevel> levels;
    push_level(levels, "PDH", member(row, "pdh"));
    push_level(levels, "PDL", member(row, "pdl"));
    push_level(levels, "PDC", member(row, "pdc"));
    push_level(levels, "PMH", member(row, "pmh"));
    push_level(levels, "PML", member(row, "pml"));
    // A row that names the 15-minute keys wins even with null in them.
    const nlohmann::json* orh15 = member(row, "orh15");
    const nlohmann::json* orl15 = member(row, "orl15");
    push_level(levels, "ORH15", orh15 ? orh15 : member(row, "orh"));
    push_level(levels, "ORL15", orl15 ? orl15 : member(row, "orl"));
    push_level(levels, "ORH5", member(row, "orh5"));
    push_level(levels, "ORL5", member(row, "orl5"));
    push_level(levels, "VWAP", member(row, "vwap"));

    const nlohmann::json* current = member(row, "current");
    std::optional<double> m;
    if (current && current->is_number())
        m = current->get<double>();
    else if (current && current->is_boolean())
        m = current->get<bool>() ? 1.0 : 0.0;
    else if (current && !current->is_null())
        return std::nullopt;
    if (m && *m > 0.0) {
        double step = round_number_step(*m);
        levels.push_back({"RN", round_to(round_to(round_to(*m / step, 0) * step, 2), 2)});
    }
    return levels;
}

std::vector<nlohmann::json> key_level_rows(std::span<const KeyLevelRecord> records)
{
    std::vector<nlohmann::json> rows;
    rows.reserve(records.size());
    for (const KeyLevelRecord& r : records) {
        nlohmann::json row = nlohmann::json::object();
        row["ticker"] = r.ticker;
        row["current"] = json_number<Json>(r.current);
        row["nearest_level_type"] = r.nearest_level_type;
        row["nearest_level_price"] = json_number<Json>(r.nearest_level_price);
        row["distance_abs"] = json_number<Json>(r.distance_abs);
        row["distance_pct"] = json_number<Json>(r.distance_pct);
        row["level_above_price"] = r.level_above_price;
        row["bias"] = r.bias;
        row["vwap_alignment"] = r.vwap_alignment;
        row["volume_confirmation"] = r.volume_confirmation;
        row["rs_state"] = r.rs_state;
        row["quality_score"] = r.quality_score;
        row["action_note"] = r.action_note;
        rows.push_back(std::move(row));
    }
    return rows;
}

}
