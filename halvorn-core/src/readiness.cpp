/*
 * Scores how ready a ticker row is for a trade. Key price levels are split into those above and
 * below the current price, chained into zones of neighbours, and each zone is scored by how near
 * it is, how important its top level is, and a bonus for several distinct levels. The best zone
 * sets the bias (above gives LONG, below gives SHORT) and a 0–100 location score. Up to five
 * weighted confirmation factors from the row make a confirmation score, and readiness is 60%
 * location plus 40% confirmation. Explanation lines, price objectives and notes go with it, and
 * readiness_rows turns assessments into flat JSON rows.
 */
#include <halvorn/core/readiness.h>
#include <halvorn/core/intake_rules.h>
#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace halvorn {

namespace {

// Marks used on readiness lines. kStrong goes on a location of 70 or more and on factors valued at
// 0.75 or more, kWeak only on factors below 0.35, and kNotAvailable on each missing factor.
constexpr const char* kStrong = "✓";
constexpr const char* kNeutral = "○";
constexpr const char* kWeak = "✗";
constexpr const char* kNotAvailable = "—";
// Joins the why, objective and note lists into single strings in readiness_rows.
constexpr const char* kListSeparator = " | ";

template<class J>
const J* member(const J& row, std::string_view key)
{
    return json_member(row, key);
}

// An absent key and an explicit JSON null both count as missing.
template<class J>
bool has_non_null(const J& row, std::string_view key)
{
    const J* v = member(row, key);
    return v && !v->is_null();
}

// A numeric input: a JSON number, or a boolean as 1 or 0; texts do not count.
template<class J>
std::optional<double> numeric_input(const J* value)
{
    if (value && value->is_number())
        return value->template get<double>();
    if (value && value->is_boolean())
        return value->template get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// A key that is not there reads as false; a key that is there is judged by json_truthy.
template<class J>
bool truthy_member(const J& row, std::string_view key)
{
    const J* v = member(row, key);
    return v && json_truthy(*v);
}

// 1 from +0.15, 0 from -0.15, linear between.
double strength_value(double m)
{
    // Example: m = 0.05 gives 0.2 / 0.3 ≈ 0.667, and m = 0 gives 0.5.
    if (m >= 0.15)
        return 1.0;
    if (m <= -0.15)
        return 0.0;
    return (m + 0.15) / 0.3;
}

// A rounded score as an integer; a NaN input (a NaN number in the row) counts as 0 rather than
// an undefined conversion.
std::int64_t whole_score(double rounded)
{
    if (std::isnan(rounded))
        return 0;
    // Clamping keeps the conversion inside the int64 range, so an infinite score becomes 1e18.
    return static_cast<std::int64_t>(std::clamp(rounded, -1e18, 1e18));
}

}

// Fixed ranking of level names from 100 down to 55. Any other name ranks 0, so a zone whose levels
// are all unlisted has a base score of 0 and loses its confluence bonus.
std::int64_t level_importance(std::string_view name)
{
    if (name == "PDH" || name == "PDL")
        return 100;
    if (name == "PMH" || name == "PML")
        return 95;
    if (name == "ORH15" || name == "ORL15")
        return 90;
    if (name == "ORH5" || name == "ORL5")
        return 85;
    if (name == "VWAP")
        return 80;
    if (name == "PDC")
        return 75;
    if (name == "RN")
        return 55;
    return 0;
}

std::optional<LevelZone> score_level_zone(std::string_view side, std::span<const PriceLevel> members, double current)
{
    // Empty members is the only case with no zone. Every non-empty chain yields one.
    if (members.empty())
        return std::nullopt;
    LevelZone zone;
    zone.side = std::string(side);
    zone.levels.reserve(members.size());
    for (const PriceLevel& m : members)
        zone.levels.push_back({m.name, m.price, round_to(std::abs(current - m.price) / current * 100.0, 3)});
    stable_sort_by_f64(zone.levels, [](const ZoneLevel& z) { return z.dist_pct; }, SortOrder::Ascending);
    // Levels are sorted nearest first, so the front holds the zone's nearest distance.
    zone.nearest_pct = zone.levels.front().dist_pct;

    // The search starts at the nearest level and moves only to a strictly more important one, so
    // among equally ranked names the nearest wins.
    const ZoneLevel* primary = &zone.levels.front();
    for (const ZoneLevel& z : zone.levels)
        if (level_importance(z.name) > level_importance(primary->name))
            primary = &z;
    zone.primary = primary->name;
    double importance = static_cast<double>(level_importance(zone.primary));

    double d = zone.nearest_pct;
    // Proximity is 1 within 0.2%, 0 at 1% or more, and linear between. For example d = 0.6 gives
    // 0.4 / -0.8 + 1 = 0.5.
    double proximity = d <= 0.2 ? 1.0 : d >= 1.0 ? 0.0 : (d - 0.2) / (-0.8) + 1.0;
    double base = proximity * importance;

    // Confluence counts distinct names, so a name repeated in one zone counts once.
    std::set<std::string> names;
    for (const ZoneLevel& z : zone.levels)
        names.insert(z.name);
    zone.distinct_levels = names.size();
    std::int64_t n = static_cast<std::int64_t>(names.size());
    // One name gives 0, two give 8, three give 13, and any n of 4 or more gives min(3n, 12) + 4 =
    // 16. Example: nearest 0.6%, primary importance 100, three names: base 50, score 63.
    std::int64_t bonus = n <= 1 ? 0 : n == 2 ? 8 : n == 3 ? 13 : std::min<std::int64_t>(3 * n, 12) + 4;
    // A zone 1% or more away, or one with an unranked primary, scores 0 whatever its confluence.
    if (base <= 0.0)
        bonus = 0;
    zone.confluence_bonus = bonus;
    zone.score = base + static_cast<double>(bonus);
    return zone;
}

std::vector<LevelZone> build_level_zones(std::span<const PriceLevel> levels, double current)
{
    // The chaining gap is 0.15% of current; at a current of 200 it is 0.30.
    const double gap = 0.15 * current / 100.0;
    std::vector<PriceLevel> above;
    std::vector<PriceLevel> below;
    for (const PriceLevel& l : levels)
        (l.price >= current ? above : below).push_back(l);
    // Each side is ordered moving away from current, so neighbours in a list are neighbours in
    // price.
    stable_sort_by_f64(above, [](const PriceLevel& l) { return l.price; }, SortOrder::Ascending);
    stable_sort_by_f64(below, [](const PriceLevel& l) { return l.price; }, SortOrder::Descending);

    std::vector<LevelZone> zones;
    auto cut = [&](std::string_view side, const std::vector<PriceLevel>& list) {
        std::size_t start = 0;
        // The loop runs to i == size so the last chain is flushed; at that index the continue is
        // skipped. An empty side produces no zones.
        for (std::size_t i = 1; i <= list.size(); ++i) {
            // Chains grow: each level is compared with its neighbour, not with the group's first.
            if (i < list.size() && std::abs(list[i].price - list[i - 1].price) <= gap)
                continue;
            if (auto zone = score_level_zone(side, std::span(list).subspan(start, i - start), current))
                zones.push_back(std::move(*zone));
            start = i;
        }
    };
    cut("above", above);
    cut("below", below);
    // Highest score first. assess_from takes the front as the best zone.
    stable_sort_by_f64(zones, [](const LevelZone& z) { return z.score; }, SortOrder::Descending);
    return zones;
}

std::int64_t location_score(const LevelZone& zone)
{
    // A zone score can exceed 100 (for example 100 importance plus a 16 bonus), so it is clamped
    // before rounding.
    return whole_score(round_to(std::fmin(100.0, std::fmax(0.0, zone.score)), 0));
}

std::string zone_bias(const LevelZone& zone)
{
    // Any side other than "above" gives SHORT.
    return zone.side == "above" ? "LONG" : "SHORT";
}

ReadinessLine location_line(const LevelZone& zone)
{
    std::int64_t location = location_score(zone);
    // The confluence suffix appears only when a bonus was awarded.
    std::string confluence = zone.confluence_bonus != 0 ? fmt::format(", confluence +{}", zone.confluence_bonus) : "";
    return {location >= 70 ? kStrong : kNeutral,
            fmt::format("{} zone {}% {} — importance {}{} → Location {}", join_zone_level_names(zone.levels),
                        fixed_text(zone.nearest_pct, 2), zone.side, level_importance(zone.primary), confluence,
                        location)};
}

std::string readiness_grade(std::int64_t readiness)
{
    // Below 60 the grade is a dash, not a letter.
    if (readiness >= 90)
        return "A+";
    if (readiness >= 80)
        return "A";
    if (readiness >= 70)
        return "B";
    if (readiness >= 60)
        return "C";
    return "—";
}

namespace {

// Returns nullopt unless rs_vs_sector is a number or boolean. A SHORT bias flips the sign, so a
// sector lagging its peers scores high for shorts.
template<class J>
std::optional<double> sector_factor_of(const J& row, std::string_view bias)
{
    std::optional<double> s = numeric_input(member(row, "rs_vs_sector"));
    if (!s)
        return std::nullopt;
    return strength_value(bias == "SHORT" ? -*s : *s);
}

template<class J>
std::optional<ReadinessAssessment> assess_from(const J& row)
{
    ReadinessAssessment out;
    const J* ticker = member(row, "ticker");
    out.ticker = ticker && ticker->is_string() ? ticker->template get<std::string>() : "?";

    std::optional<double> current_in = numeric_input(member(row, "current"));
    // Writing !(x > 0) also rejects NaN, which a plain x <= 0 would let through.
    if (!current_in || !(*current_in > 0.0))
        return std::nullopt;
    const double current = *current_in;

    std::optional<std::vector<PriceLevel>> levels = collect_key_levels(row);
    if (!levels || levels->empty())
        return std::nullopt;

    out.zones = build_level_zones(*levels, current);
    // Taking the front is valid because a non-empty level list always yields at least one zone.
    out.best_zone = out.zones.front();
    out.location_score = location_score(out.best_zone);
    out.bias = zone_bias(out.best_zone);
    const bool is_long = out.bias == "LONG";

    // The weights sum to 100. The set calls below address factors by these indices: 0 vwap, 1 rs,
    // 2 vol, 3 orb, 4 sector.
    ConfirmationFactor factors[5] = {
        {"vwap", "VWAP alignment", 30.0, false, 0.0},
        {"rs", "Relative strength vs QQQ/SPY", 25.0, false, 0.0},
        {"vol", "Volume pace (5-bar vs session)", 25.0, false, 0.0},
        {"orb", "ORB direction alignment", 10.0, false, 0.0},
        {"sector", "Sector relative strength", 10.0, false, 0.0},
    };
    auto set = [](ConfirmationFactor& f, double value) {
        f.present = true;
        f.value = value;
    };

    if (const J* status = member(row, "vwap_status"); status && status->is_string()) {
        const std::string& s = status->template get_ref<const std::string&>();
        // Any other status text leaves the VWAP factor absent. "Near" scores 0.5 for either bias.
        if (s == "Near")
            set(factors[0], 0.5);
        else if (s == "Above")
            set(factors[0], is_long ? 1.0 : 0.0);
        else if (s == "Below")
            set(factors[0], is_long ? 0.0 : 1.0);
    }

    std::optional<double> rs_qqq = numeric_input(member(row, "rs_vs_qqq"));
    std::optional<double> rs_spy = numeric_input(member(row, "rs_vs_spy"));
    if (rs_qqq || rs_spy) {
        // Both values are averaged when present, otherwise the one present is used. Example: qqq
        // 0.1 and spy 0.2 give m = 0.15, which scores 1.0 for LONG and 0.0 for SHORT.
        double m = rs_qqq && rs_spy ? (*rs_qqq + *rs_spy) / 2.0 : rs_qqq ? *rs_qqq : *rs_spy;
        set(factors[1], strength_value(is_long ? m : -m));
    }

    if (std::optional<double> v = numeric_input(member(row, "vol_ratio")))
        set(factors[2], *v >= 1.2 ? 1.0 : *v <= 0.8 ? 0.0 : (*v - 0.8) / (1.2 - 0.8));

    // The factor needs both bounds to be non-null. A non-numeric bound rejects the whole
    // assessment, not only this factor.
    if (has_non_null(row, "orh") && has_non_null(row, "orl")) {
        std::optional<double> orh = numeric_input(member(row, "orh"));
        std::optional<double> orl = numeric_input(member(row, "orl"));
        if (!orh || !orl)
            return std::nullopt;
        double value;
        if (is_long)
            value = current > *orh || truthy_member(row, "broke_orh") ? 1.0 : current < *orl ? 0.0 : 0.5;
        else
            value = current < *orl || truthy_member(row, "broke_orl") ? 1.0 : current > *orh ? 0.0 : 0.5;
        set(factors[3], value);
    }

    if (std::optional<double> sector = sector_factor_of(row, out.bias))
        set(factors[4], *sector);

    std::vector<const ConfirmationFactor*> present;
    std::vector<std::string> missing;
    for (const ConfirmationFactor& f : factors) {
        if (f.present)
            present.push_back(&f);
        else
            missing.push_back(f.label);
    }

    double total_weight = 0.0;
    double weighted = 0.0;
    for (const ConfirmationFactor* f : present) {
        total_weight += f->weight;
        weighted += f->weight * f->value;
    }
    // With no factors at all the score is a neutral 50, and the explanatory entry is added to
    // missing, so it also gets an n/a line and a place in the renormalized note.
    if (present.empty()) {
        out.confirmation_score = 50;
        missing.push_back("no confirmation inputs — neutral 50");
    } else {
        // Averaging over present weights only redistributes absent weight. Example: vwap 1.0 (30)
        // and vol 0.5 (25) give 42.5 × 100 / 55 ≈ 77.3, which rounds to 77.
        out.confirmation_score = whole_score(round_to(weighted * 100.0 / total_weight, 0));
    }

    // Example: location 63 and confirmation 77 give 37.8 + 30.8 = 68.6, which rounds to 69 and
    // grades "C".
    out.readiness = whole_score(
        round_to(0.6 * static_cast<double>(out.location_score) + 0.4 * static_cast<double>(out.confirmation_score), 0));
    out.grade = readiness_grade(out.readiness);

    out.lines.push_back(location_line(out.best_zone));
    for (const ConfirmationFactor* f : present) {
        // share is the factor's renormalized weight and points is its contribution to the
        // confirmation score. With vwap 1.0 and vol 0.5, vwap shows share and points of about 54.5
        // each.
        double share = f->weight * 100.0 / total_weight;
        double points = f->weight * 100.0 * f->value / total_weight;
        const char* mark = f->value >= 0.75 ? kStrong : f->value < 0.35 ? kWeak : kNeutral;
        out.lines.push_back({mark, fmt::format("{}: {}/{}", f->label, fixed_text(points, 0), fixed_text(share, 0))});
    }
    for (const std::string& entry : missing)
        out.lines.push_back({kNotAvailable, fmt::format("{}: n/a (weight redistributed)", entry)});

    // Objectives come from every key level, not only the best zone. A diff that rounds to exactly
    // 0 lands in neither list.
    std::vector<PriceLevel> by_price = *levels;
    stable_sort_by_f64(by_price, [](const PriceLevel& l) { return l.price; }, SortOrder::Ascending);
    for (const PriceLevel& l : by_price) {
        double diff = round_to(l.price - current, 2);
        PriceObjective objective{l.name, l.price, diff, round_to(std::abs(diff) / current * 100.0, 3)};
        if (diff > 0.0)
            out.upside.push_back(std::move(objective));
        else if (diff < 0.0)
            out.downside.push_back(std::move(objective));
    }
    // Each side is put nearest first and then cut to its four nearest levels.
    stable_sort_by_f64(out.upside, [](const PriceObjective& o) { return o.diff; }, SortOrder::Ascending);
    stable_sort_by_f64(out.downside, [](const PriceObjective& o) { return o.diff; }, SortOrder::Descending);
    if (out.upside.size() > 4)
        out.upside.resize(4);
    if (out.downside.size() > 4)
        out.downside.resize(4);

    // The note is added only when the row has neither pdh nor pmh.
    if (!has_non_null(row, "pdh") && !has_non_null(row, "pmh"))
        out.notes.push_back("PD/PM levels missing — intraday levels only");
    if (!missing.empty()) {
        std::vector<std::string> heads;
        for (const std::string& entry : missing)
            heads.push_back(entry.substr(0, entry.find(':')));
        out.notes.push_back(fmt::format("missing factors renormalized: {}", fmt::join(heads, ", ")));
    }

    // Only the stored value is rounded; every calculation above used the unrounded price.
    out.current = round_to(current, 2);
    return out;
}

}

// These overloads give both JSON row types the same template logic.
std::optional<double> sector_rs_factor(const Json& row, std::string_view bias)
{
    return sector_factor_of(row, bias);
}

std::optional<double> sector_rs_factor(const OrderedJson& row, std::string_view bias)
{
    return sector_factor_of(row, bias);
}

std::optional<ReadinessAssessment> assess_readiness(const Json& row)
{
    return assess_from(row);
}

std::optional<ReadinessAssessment> assess_readiness(const OrderedJson& row)
{
    return assess_from(row);
}

// Each record becomes one flat JSON object. Upside diffs get an explicit "+", while downside diffs
// keep their own minus sign.
std::vector<Json> readiness_rows(std::span<const ReadinessAssessment> records)
{
    std::vector<Json> rows;
    rows.reserve(records.size());
    for (const ReadinessAssessment& r : records) {
        std::vector<std::string> why;
        for (const ReadinessLine& line : r.lines)
            why.push_back(fmt::format("{} {}", line.mark, line.text));
        std::vector<std::string> up;
        for (const PriceObjective& o : r.upside)
            up.push_back(fmt::format("{} {} +{}", o.name, format_g(o.price), fixed_text(o.diff, 2)));
        std::vector<std::string> down;
        for (const PriceObjective& o : r.downside)
            down.push_back(fmt::format("{} {} {}", o.name, format_g(o.price), fixed_text(o.diff, 2)));

        Json row = Json::object();
        row["ticker"] = r.ticker;
        row["current"] = json_number<Json>(r.current);
        row["readiness"] = r.readiness;
        row["grade"] = r.grade;
        row["location_score"] = r.location_score;
        row["confirmation_score"] = r.confirmation_score;
        row["bias"] = r.bias;
        row["best_zone"] = join_zone_level_names(r.best_zone.levels);
        row["zone_side"] = r.best_zone.side;
        row["zone_dist_pct"] = json_number<Json>(r.best_zone.nearest_pct);
        row["zone_confluence_bonus"] = r.best_zone.confluence_bonus;
        row["why"] = fmt::format("{}", fmt::join(why, kListSeparator));
        row["upside_objectives"] = fmt::format("{}", fmt::join(up, kListSeparator));
        row["downside_objectives"] = fmt::format("{}", fmt::join(down, kListSeparator));
        row["completeness_notes"] = fmt::format("{}", fmt::join(r.notes, kListSeparator));
        rows.push_back(std::move(row));
    }
    return rows;
}

}
