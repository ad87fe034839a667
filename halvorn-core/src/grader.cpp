/*
 * Grades a trade given as JSON by building seven checklist items, of which VWAP alignment, OR
 * level break and entry timing are core rules. Each item awards or deducts points, or becomes a
 * not-applicable entry with passed set to null and 0 points. The point total is clamped and scaled
 * to a 0–100 score. grade_of then picks a letter, letting failed or unverifiable core rules
 * override the score. Entry times are parsed by trying RFC 3339 first, then several dated and bare
 * clock forms, each of which must consume the whole text.
 */
#include <halvorn/core/grader.h>

#include <halvorn/core/clock_scan.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/ny_time.h>

#include <fmt/format.h>

#include <array>
#include <vector>

namespace halvorn {

namespace {

using std::chrono::nanoseconds;

// Entry times read a leap second, as the date-time library does; RFC 3339 takes the strict widths,
// the strftime forms one or two digits.
constexpr int LEAP_SECOND = 60;

// "%Y-%m-%d %H:%M[:%S[%.f][%z]]" as asked.
std::optional<nanoseconds> dated_clock(std::string_view text, bool with_seconds, bool with_fraction, bool with_offset)
{
    // Date fields may be one or two digits, followed by exactly one space and then the clock.
    ClockScan s { text };
    if (!s.date(4, 1) || !s.literal(' '))
        return std::nullopt;
    return s.clock_to_end({ with_seconds, with_fraction, with_offset, LEAP_SECOND });
}

std::optional<nanoseconds> bare_clock(std::string_view text, bool with_seconds)
{
    // Fields that are not named keep ClockTail's defaults.
    return ClockScan { text }.clock_to_end({ .with_seconds = with_seconds, .max_second = LEAP_SECOND });
}

constexpr char VWAP_ALIGNMENT[] = "VWAP Alignment";
constexpr char OR_LEVEL_BREAK[] = "OR Level Break";
constexpr char ENTRY_TIMING[] = "Entry Timing";
constexpr char BIAS_ALIGNMENT[] = "Bias Alignment";
constexpr char GAP_ALIGNMENT[] = "Gap Alignment";
constexpr char ROOM_TO_TARGET[] = "Room to Target";
constexpr char OR_WIDTH[] = "OR Width";

// A null passed value marks the item unverified for core_rule_verified, and no is_core_rule key is
// written.
ChecklistItem not_applicable(std::string_view name, std::string note)
{
    Json item = Json::object();
    item["name"] = name;
    item["passed"] = nullptr;
    item["pts"] = 0;
    item["note"] = std::move(note);
    return item;
}

std::string two(double x) { return fixed_text(x, 2); }

// A missing key is copied as JSON null, so every listed key appears in the result.
Json copied(const Json& trade, std::string_view key)
{
    const Json* v = json_member(trade, key);
    return v ? *v : Json(nullptr);
}

std::string text_or(const Json& trade, std::string_view key, std::string_view fallback)
{
    return get_str(trade, key).value_or(std::string(fallback));
}

struct Grade {
    std::string_view letter;
    std::string_view explanation;
};

// Precedence: any failed core rule gives D if won and F if lost, whatever the score, so a 90%
// trade that failed VWAP and lost is an F. If no core rule was verified the grade is U; only then
// do the score thresholds apply.
Grade grade_of(const std::vector<ChecklistItem>& checklist, std::int64_t score_pct, bool won)
{
    bool any_verified = false;
    bool any_failed = false;
    for (const Json& item : checklist) {
        if (!core_rule_verified(item))
            continue;
        any_verified = true;
        // Items whose passed is null never count as failed.
        if (item["passed"] == false)
            any_failed = true;
    }
    if (any_failed && won)
        return { "D", "Rule violations present. Trade was profitable — likely luck, not edge." };
    if (any_failed)
        return { "F", "Rule violations present AND trade lost. Review setup criteria." };
    if (!any_verified)
        return { "U", "Core rules could not be verified — required data missing. Trade is UNGRADED, not clean." };
    if (score_pct >= 85)
        return { "A", "Excellent process. Setup, entry, and rules all aligned." };
    if (score_pct >= 70)
        return { "B", "Good process. Rules followed, average-to-good setup quality." };
    if (won)
        return { "C", "Rules followed but setup quality was marginal. Don't repeat." };
    return { "C", "Rules followed but setup quality was marginal. Expected outcome." };
}

}

// The is_core_rule key is written only when true.
ChecklistItem push_checklist_item(std::string_view name, bool passed, std::int64_t pts, bool is_core_rule,
    std::string note)
{
    Json item = Json::object();
    item["name"] = name;
    item["passed"] = passed;
    item["pts"] = pts;
    item["note"] = std::move(note);
    if (is_core_rule)
        item["is_core_rule"] = true;
    return item;
}

bool core_rule_verified(const Json& item)
{
    const Json* core = json_member(item, "is_core_rule");
    const Json* passed = json_member(item, "passed");
    // Verified means flagged core with a passed value that is not null, whether true or false.
    return core && core->is_boolean() && core->get<bool>() && passed && !passed->is_null();
}

// The first parser that accepts the text wins. Every form must consume the whole text, so "09:50"
// falls through to the last, seconds-free bare clock.
std::optional<nanoseconds> entry_time_of_day(std::string_view text)
{
    if (auto t = rfc3339_clock_time(text, LEAP_SECOND))
        return t;
    if (auto t = dated_clock(text, true, false, true))
        return t;
    if (auto t = dated_clock(text, true, true, true))
        return t;
    if (auto t = dated_clock(text, true, false, false))
        return t;
    if (auto t = dated_clock(text, false, false, false))
        return t;
    if (auto t = bare_clock(text, true))
        return t;
    return bare_clock(text, false);
}

GradedTrade grade_trade(const Json& trade, const std::optional<std::string>& premarket_bias)
{
    static const Json no_keys = Json::object();
    // A non-object trade is read as an empty object, so every field is absent.
    const Json& t = trade.is_object() ? trade : no_keys;

    // Direction defaults to long. A value that is neither long nor short goes down the non-long
    // branches, so its VWAP and OR checks are judged like a short, while the bias and gap checks,
    // which require is_short, fail.
    std::string const direction = text_or(t, "direction", "long");
    bool const is_long = direction == "long";
    bool const is_short = direction == "short";
    auto const entry = get_f64(t, "entry_price");
    auto const vwap = get_f64(t, "vwap_at_entry");
    auto const orh = get_f64(t, "orh");
    auto const orl = get_f64(t, "orl");
    auto const r_distance = get_f64(t, "r_distance");
    auto const target_2r = get_f64(t, "target_2r");
    auto const pdh = get_f64(t, "pdh");
    auto const pdl = get_f64(t, "pdl");
    auto const or_width = get_f64(t, "or_width");
    std::string const gap = text_or(t, "gap_direction", "flat");

    std::vector<ChecklistItem> checklist;
    checklist.reserve(7);

    // 1. VWAP Alignment (core).
    if (!entry || !vwap) {
        checklist.push_back(not_applicable(VWAP_ALIGNMENT, "VWAP not available at entry time"));
    } else {
        // An entry equal to VWAP passes for neither direction.
        bool const above = *entry > *vwap;
        bool const passed = is_long ? above : *entry < *vwap;
        checklist.push_back(push_checklist_item(VWAP_ALIGNMENT, passed, passed ? 20 : -15, true,
            fmt::format("Price {} VWAP ({} vs VWAP {}). Required: {} VWAP for {}.", above ? "above" : "below",
                two(*entry), two(*vwap), is_long ? "above" : "below", direction)));
    }

    // 2. OR Level Break (core).
    if (!entry) {
        checklist.push_back(not_applicable(OR_LEVEL_BREAK, "No entry price"));
    } else if (is_long && !orh) {
        checklist.push_back(not_applicable(OR_LEVEL_BREAK, "ORH not available"));
    } else if (!is_long && !orl) {
        checklist.push_back(not_applicable(OR_LEVEL_BREAK, "ORL not available"));
    } else if (is_long) {
        bool const passed = *entry > *orh;
        checklist.push_back(push_checklist_item(OR_LEVEL_BREAK, passed, passed ? 20 : -15, true,
            fmt::format("Entry {} vs ORH {}. {}", two(*entry), two(*orh),
                passed ? "Broke above ORH." : "Entry BELOW ORH — signal not confirmed.")));
    } else {
        bool const passed = *entry < *orl;
        checklist.push_back(push_checklist_item(OR_LEVEL_BREAK, passed, passed ? 20 : -15, true,
            fmt::format("Entry {} vs ORL {}. {}", two(*entry), two(*orl),
                passed ? "Broke below ORL." : "Entry ABOVE ORL — signal not confirmed.")));
    }

    // 3. Entry Timing (core): the minute as written, in the text's own offset.
    if (auto time = entry_time_of_day(text_or(t, "entry_time", ""))) {
        // Flooring to the minute makes 11:30:59 pass (minute 690), while 09:44:59 fails.
        auto const minute = static_cast<int>(std::chrono::floor<std::chrono::minutes>(*time).count());
        bool const passed = minute >= 9 * 60 + 45 && minute <= 11 * 60 + 30;
        checklist.push_back(push_checklist_item(ENTRY_TIMING, passed, passed ? 10 : -10, true,
            fmt::format("Entry at {:02}:{:02}. Valid window: 09:45\u201311:30. {}", minute / 60, minute % 60,
                passed ? "Within window." : "OUTSIDE valid window.")));
    } else {
        checklist.push_back(not_applicable(ENTRY_TIMING, "Could not parse entry time"));
    }

    // 4. Bias Alignment.
    std::string const bias = premarket_bias.value_or("N/A");
    // These bias values mean no bias, so no points are at stake.
    if (bias.empty() || bias == "N/A" || bias == "None" || bias == "NEUTRAL") {
        checklist.push_back(
            not_applicable(BIAS_ALIGNMENT, fmt::format("Premarket bias was {} — no alignment check", bias)));
    } else {
        bool const passed = (is_long && bias == "BULLISH") || (is_short && bias == "BEARISH");
        checklist.push_back(push_checklist_item(BIAS_ALIGNMENT, passed, passed ? 15 : -5, false,
            fmt::format("Direction: {}. Premarket bias: {}. {}", direction, bias,
                passed ? "Aligned." : "Against bias.")));
    }

    // 5. Gap Alignment.
    if (gap == "flat") {
        checklist.push_back(not_applicable(GAP_ALIGNMENT, "Flat open — gap alignment not applicable"));
    } else {
        bool const passed = (is_long && gap == "up") || (is_short && gap == "down");
        checklist.push_back(push_checklist_item(GAP_ALIGNMENT, passed, passed ? 10 : -3, false,
            fmt::format("Direction: {}. Gap: {}. {}", direction, gap,
                passed ? "Aligned." : "Fading the gap — higher-risk setup.")));
    }

    // 6. Room to Target: never subtracts.
    if (!entry || !r_distance || !(*r_distance > 0)) {
        checklist.push_back(not_applicable(ROOM_TO_TARGET, "Insufficient data to compute room"));
    } else if (is_long && !pdh) {
        checklist.push_back(not_applicable(ROOM_TO_TARGET, "PDH unavailable — room NOT assessed"));
    } else if (!is_long && !pdl) {
        checklist.push_back(not_applicable(ROOM_TO_TARGET, "PDL unavailable — room NOT assessed"));
    } else {
        double const r = *r_distance;
        // Example for a long: entry 100, r 1 and no target give a target of 102. A PDH of 103 is
        // clean (15), 101.5 is some (8) and 100.5 is blocked (0).
        double const target = target_2r && *target_2r != 0.0 ? *target_2r : is_long ? *entry + 2 * r : *entry - 2 * r;
        double const level = is_long ? *pdh : *pdl;
        bool const clean = is_long ? level > target : level < target;
        bool const some = is_long ? level > *entry + r : level < *entry - r;
        std::int64_t const pts = clean ? 15 : some ? 8 : 0;
        std::string_view const verdict = is_long
            ? (clean ? "PDH above 2R target — clean room"
                  : some ? "PDH between 1R and 2R — some resistance"
                         : "PDH within 1R of entry — blocked target")
            : (clean ? "PDL below 2R target — clean room"
                  : some ? "PDL between 1R and 2R — some support"
                         : "PDL within 1R of entry — blocked target");
        checklist.push_back(push_checklist_item(ROOM_TO_TARGET, pts > 0, pts, false,
            fmt::format("Entry {}, 2R target {}, {} {}. {}", two(*entry), two(target), is_long ? "PDH" : "PDL",
                two(level), verdict)));
    }

    // 7. OR Width.
    if (!or_width || !entry || *entry == 0.0) {
        checklist.push_back(not_applicable(OR_WIDTH, "OR width data unavailable"));
    } else {
        // Example: width 1.2 at entry 100 is 1.2%, which is normal and earns 5.
        double const width_pct = *or_width / *entry * 100.0;
        if (width_pct <= 0.8)
            checklist.push_back(push_checklist_item(OR_WIDTH, true, 10, false,
                fmt::format("OR is tight ({}% of price) — efficient R", two(width_pct))));
        else if (width_pct <= 1.5)
            checklist.push_back(
                push_checklist_item(OR_WIDTH, true, 5, false, fmt::format("OR is normal ({}% of price)", two(width_pct))));
        else
            checklist.push_back(push_checklist_item(OR_WIDTH, false, 0, false,
                fmt::format("OR is wide ({}% of price) — inflated stop", two(width_pct))));
    }

    std::int64_t total = 0;
    for (const Json& item : checklist)
        total += item["pts"].get<std::int64_t>();
    // -48 is the lowest possible sum (-15-15-10-5-3) and 100 the highest, so the total 55 maps to
    // trunc(103/148*100) = 69.
    std::int64_t const clamped = clamp_i64(total, -48, 100);
    std::int64_t const score_pct = trunc_i64(static_cast<double>(clamped + 48) / 148.0 * 100.0);

    // Derived from result_r > 0 unless a "won" key exists: a boolean is taken as is, a number
    // counts as won when non-zero, and any other type keeps the result_r value.
    bool won = get_f64(t, "result_r").transform([](double r) { return r > 0; }).value_or(false);
    if (const Json* flag = json_member(t, "won")) {
        if (flag->is_boolean())
            won = flag->get<bool>();
        else if (auto number = json_f64(*flag))
            won = *number != 0.0;
    }

    Grade const grade = grade_of(checklist, score_pct, won);

    GradedTrade result = Json::object();
    for (std::string_view key : { "ticker", "trade_date", "direction", "entry_time", "entry_price", "exit_reason",
             "result_r" })
        result[std::string(key)] = copied(t, key);
    result["won"] = won;
    result["grade"] = grade.letter;
    result["score_pct"] = score_pct;
    result["explanation"] = grade.explanation;
    result["checklist"] = std::move(checklist);
    return result;
}

}
