/*
 * Gathers named price levels from a JSON row of either JSON type, and turns key-level records into
 * JSON rows. Each level is read leniently and rounded to cents, and a level is skipped when no
 * number can be read. A round-number level is added from the row's current price.
 */
#include <halvorn/core/levels.h>
#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>

namespace halvorn {

namespace {

template<class J>
void push_level_from(std::vector<PriceLevel>& levels, std::string_view name, const J* value)
{
    if (std::optional<double> number = value ? json_number_lenient(*value) : std::nullopt)
        levels.push_back({std::string(name), round_to(*number, 2)});
}

template<class J>
std::optional<std::vector<PriceLevel>> collect_from(const J& row)
{
    auto member = [&row](std::string_view key) { return json_member(row, key); };
    std::vector<PriceLevel> levels;
    push_level_from(levels, "PDH", member("pdh"));
    push_level_from(levels, "PDL", member("pdl"));
    push_level_from(levels, "PDC", member("pdc"));
    push_level_from(levels, "PMH", member("pmh"));
    push_level_from(levels, "PML", member("pml"));
    // A row that names the 15-minute keys wins even with null in them.
    const J* orh15 = member("orh15");
    const J* orl15 = member("orl15");
    // The plain orh and orl keys are used only when the 15-minute key is absent.
    push_level_from(levels, "ORH15", orh15 ? orh15 : member("orh"));
    push_level_from(levels, "ORL15", orl15 ? orl15 : member("orl"));
    push_level_from(levels, "ORH5", member("orh5"));
    push_level_from(levels, "ORL5", member("orl5"));
    push_level_from(levels, "VWAP", member("vwap"));

    // current may be a number, or a boolean taken as 1 or 0. A null or missing current adds no RN
    // level, and any other type makes the whole result empty.
    const J* current = member("current");
    std::optional<double> m;
    if (current && current->is_number())
        m = current->template get<double>();
    else if (current && current->is_boolean())
        m = current->template get<bool>() ? 1.0 : 0.0;
    else if (current && !current->is_null())
        return std::nullopt;
    // RN is the nearest multiple of the price band's step. Example: 123.4 has step 5, so 24.68
    // rounds to 25, giving 125.
    if (m && *m > 0.0) {
        double step = round_number_step(*m);
        levels.push_back({"RN", round_to(round_to(round_to(*m / step, 0) * step, 2), 2)});
    }
    return levels;
}

}

// The step is 0.5 under 20, 1 under 100, 5 under 500, and 10 otherwise.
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

void push_level(std::vector<PriceLevel>& levels, std::string_view name, const Json* value)
{
    push_level_from(levels, name, value);
}

void push_level(std::vector<PriceLevel>& levels, std::string_view name, const OrderedJson* value)
{
    push_level_from(levels, name, value);
}

std::optional<std::vector<PriceLevel>> collect_key_levels(const Json& row)
{
    return collect_from(row);
}

std::optional<std::vector<PriceLevel>> collect_key_levels(const OrderedJson& row)
{
    return collect_from(row);
}

std::vector<Json> key_level_rows(std::span<const KeyLevelRecord> records)
{
    std::vector<Json> rows;
    rows.reserve(records.size());
    for (const KeyLevelRecord& r : records) {
        Json row = Json::object();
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
