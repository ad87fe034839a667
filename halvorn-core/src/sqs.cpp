/*
 * Rates the setup quality of a scan row whose label names a direction. Seven components are scored
 * (context 15, relative strength 20, ORB 20, VWAP 15, location 15, volume 10, time 5), and
 * strength and caution texts, an invalidation sentence, a next-level note and a summary are
 * gathered into a JSON card. Rows with no directional label get a fixed unrated card instead.
 * Market context reads the VWAP status of QQQ, SPY, IWM and the sector fund from the same rows
 * span as the scored row. build_sqs_card then blends that score with a separate structure tally
 * chosen by a side string, such as one from sqs_side_for_label, to give the final 0–100 card
 * score.
 */
#include <halvorn/core/classify.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sqs.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace halvorn {

namespace {

using Points = std::int64_t;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// An absent value and an exact 0 are treated alike, so a zero price never counts as known.
bool present_non_zero(const std::optional<double>& v)
{
    return v && *v != 0.0;
}

// The first row with the symbol decides. A symbol not in rows, or a row with no status, counts as
// not above.
bool above_vwap(std::span<const ScanRow> rows, std::string_view symbol)
{
    for (const ScanRow& r : rows)
        if (r.ticker == symbol)
            return r.vwap_status && *r.vwap_status == "Above";
    return false;
}

// Builds one entry of the card's components object.
Json component(Points score, Points max, std::string detail)
{
    Json c = Json::object();
    c["score"] = score;
    c["max"] = max;
    c["detail"] = std::move(detail);
    return c;
}

std::string_view label_of(const ScanRow& row)
{
    return row.label ? std::string_view(*row.label) : std::string_view();
}

enum class SectorState { Neutral, Above, Below };

// A time bucket's points, an optional caution and strength text, and the detail text shown in the
// components.
struct TimeWindow {
    Points points;
    const char* caution;  // nullptr: none
    const char* strength; // nullptr: none
    const char* detail;
};

TimeWindow time_window(const NyDateTime& now)
{
    std::int32_t tod = now.time_of_day();
    // tod is read as seconds since midnight and turned into decimal hours, with seconds dropped.
    // Example: 35100 gives 9 + 45 / 60 = 9.75, the start of the prime window. Each lower bound is
    // inclusive.
    double t = static_cast<double>(tod / 3600) + static_cast<double>((tod % 3600) / 60) / 60.0;
    if (t < 9.5)
        return {1, "Pre-open — no session structure exists yet", nullptr, "Pre-open — regular session has not started"};
    if (t < 9.75)
        return {2, "Opening range still forming — no ORB entry before 9:45", nullptr,
                "Opening range forming (9:30–9:45) — entry window opens at 9:45"};
    if (t < 10.25)
        return {5, nullptr, "Prime ORB window — highest quality setup timing", "Prime ORB window (9:45–10:15)"};
    if (t < 11.5)
        return {4, nullptr, nullptr, "Acceptable timing (10:15–11:30)"};
    if (t < 14.0)
        return {2, "Midday session — setup quality typically lower in this window", nullptr,
                "Midday session (11:30–2:00) — lower quality timing"};
    if (t < 15.5)
        return {3, nullptr, nullptr, "Afternoon (2:00–3:30) — possible trend continuation"};
    if (t < 16.0)
        return {1, "Late session — closing volatility risk elevated", nullptr,
                "Late session (3:30–4:00) — closing volatility caution"};
    return {1, nullptr, nullptr, "After hours — session closed, review mode"};
}

std::string grade_of(double value)
{
    if (value >= 90)
        return "A+";
    if (value >= 80)
        return "A";
    if (value >= 70)
        return "B";
    if (value >= 60)
        return "C";
    // Unlike readiness_grade, a score below 60 grades "D" here.
    return "D";
}

Json unrated(std::string_view ticker, const ScanRow& row)
{
    Json out = Json::object();
    out["ticker"] = std::string(ticker);
    // Keeps the row's own label when it has one and falls back to "No Clean Setup" otherwise.
    // Score 0 and dashes mark the card unrated.
    out["label"] = row.label ? *row.label : std::string("No Clean Setup");
    out["direction"] = nullptr;
    out["score"] = 0;
    out["grade"] = "—";
    out["components"] = Json::object();
    out["strengths"] = Json::array();
    out["cautions"] = Json::array();
    out["invalidation"] = "—";
    out["next_level"] = "—";
    out["summary"] = "No rated setup — structure is unresolved.";
    return out;
}

}

std::optional<std::string_view> sector_reference_fund(std::string_view group)
{
    // Linear search of SECTOR_REFERENCE_FUNDS. The first matching group wins, and no match gives
    // nullopt.
    for (const SectorReferenceFund& entry : SECTOR_REFERENCE_FUNDS)
        if (entry.group == group)
            return entry.fund;
    return std::nullopt;
}

std::optional<std::string> sqs_direction(std::string_view label)
{
    // Only these six exact labels have a direction; every other label leaves the card unrated.
    if (label == "ORB Long Confirming" || label == "ORB Long Retest Holding" || label == "Relative Strength Long")
        return "Long";
    if (label == "ORB Short Confirming" || label == "ORB Short Retest Holding" || label == "Relative Weakness Short")
        return "Short";
    return std::nullopt;
}

std::string sqs_side_for_label(const std::optional<std::string>& label)
{
    // No label, or any label that is neither directional nor one of the four watch labels, is
    // "chop".
    if (!label)
        return "chop";
    if (std::optional<std::string> direction = sqs_direction(*label))
        return *direction == "Long" ? "long" : "short";
    if (*label == "VWAP Reclaim Watch" || *label == "VWAP Rejection / Breakdown Watch" || *label == "Fakeout Watch Long"
        || *label == "Fakeout Watch Short")
        return "watch";
    return "chop";
}

Json score_setup_quality(std::string_view ticker, const ScanRow& row, std::span<const ScanRow> rows,
                         const NyDateTime& now)
{
    const std::string_view label = label_of(row);
    // Without a direction the card is unrated and no component is scored.
    std::optional<std::string> direction = row.label ? sqs_direction(label) : std::nullopt;
    if (!direction)
        return unrated(ticker, row);
    const bool is_long = *direction == "Long";
    // Signed inputs are multiplied by s, so a positive value always favours the setup's direction.
    const double s = is_long ? 1.0 : -1.0;
    std::vector<std::string> strengths;
    std::vector<std::string> cautions;

    // Market inputs.
    const bool qqq_above = above_vwap(rows, "QQQ");
    const bool spy_above = above_vwap(rows, "SPY");
    const bool iwm_above = above_vwap(rows, "IWM");
    const std::string group = row.group.value_or("");
    const std::optional<std::string_view> fund = sector_reference_fund(group);
    // A group with no reference fund stays Neutral (3 points, "partial"). A fund that has no row
    // in rows counts as Below, because above_vwap returns false.
    const SectorState sector = !fund ? SectorState::Neutral
        : above_vwap(rows, *fund)    ? SectorState::Above
                                     : SectorState::Below;
    const std::string fund_name = fund ? std::string(*fund) : std::string("sector");
    const bool defensive = group == "Healthcare" || group == "Defensive";

    // Missing numeric inputs read as 0, and missing statuses as empty text.
    const double rs_qqq = row.rs_vs_qqq.value_or(0.0);
    const double rs_spy = row.rs_vs_spy.value_or(0.0);
    const double pct_open = row.pct_open.value_or(0.0);
    const std::string vwap_status = row.vwap_status.value_or("");
    const std::string orb_status = row.orb_status.value_or("");

    // Market/Sector Context.
    Points tape = 0;
    const int benchmarks_above = (qqq_above ? 1 : 0) + (spy_above ? 1 : 0);
    if (is_long) {
        // A defensive-group long with rs_qqq above 0.5 gets the full 5 whatever the benchmarks
        // show. Shorts have no such path.
        if (defensive && rs_qqq > 0.5) {
            tape = 5;
            strengths.push_back("Defensive RS in risk-off tape — sector rotation supportive");
            if (!qqq_above)
                cautions.push_back("Broad market risk-off — defensive setup, not broad risk-on");
        } else if (benchmarks_above == 2) {
            tape = 5;
            strengths.push_back("Broad market supportive — QQQ and SPY above VWAP");
        } else if (benchmarks_above == 0) {
            cautions.push_back("Broad market risk-off — long setup against tape direction");
        } else {
            tape = 3;
            cautions.push_back("Market context mixed — partial broad support only");
        }
    } else {
        if (benchmarks_above == 0) {
            tape = 5;
            strengths.push_back("Broad market weak — QQQ and SPY below VWAP");
        } else if (benchmarks_above == 2) {
            cautions.push_back("Broad market strong — short setup against tape direction");
        } else {
            tape = 3;
            cautions.push_back("Market context mixed — short setup partially against tape");
        }
    }

    // 3 when neutral, 5 when the sector fund agrees with the direction, 1 when it disagrees.
    Points sector_pts = 3;
    std::string sector_word = "partial";
    if (sector == SectorState::Above) {
        if (is_long) {
            sector_pts = 5;
            sector_word = "confirms";
            strengths.push_back(fmt::format("Sector ETF ({}) above VWAP — sector confirms", fund_name));
        } else {
            sector_pts = 1;
            sector_word = "conflicts";
            cautions.push_back(fmt::format("Sector ETF ({}) above VWAP — conflicts with short", fund_name));
        }
    } else if (sector == SectorState::Below) {
        if (is_long) {
            sector_pts = 1;
            sector_word = "conflicts";
            cautions.push_back(fmt::format("Sector ETF ({}) below VWAP — sector conflicts", fund_name));
        } else {
            sector_pts = 5;
            sector_word = "confirms";
            strengths.push_back(fmt::format("Sector ETF ({}) below VWAP — confirms short-side", fund_name));
        }
    }

    // Breadth uses QQQ and IWM. Exactly one of them above VWAP keeps the default 3.
    Points breadth = 3;
    const int breadth_above = (qqq_above ? 1 : 0) + (iwm_above ? 1 : 0);
    if (is_long) {
        if (breadth_above == 2) {
            breadth = 5;
            strengths.push_back("Breadth supportive — QQQ and IWM both above VWAP");
        } else if (breadth_above == 0) {
            breadth = 1;
            cautions.push_back("Breadth weak — market not broadly supportive of long bias");
        }
    } else {
        if (breadth_above == 0) {
            breadth = 5;
            strengths.push_back("Breadth weak — broad market confirming short-side bias");
        } else if (breadth_above == 2) {
            breadth = 1;
            cautions.push_back("Breadth strong — short setup against broad market strength");
        }
    }
    const Points context = tape + sector_pts + breadth;
    // Context is out of 15. Example: 5 + 3 + 3 = 11 is "supportive".
    const std::string market_word = context >= 10 ? "supportive" : context >= 6 ? "mixed" : "conflicting";

    // Relative Strength/Weakness.
    const double a = (rs_qqq + rs_spy) / 2.0 * s;
    Points rs_pts = a > 1.0 ? 8 : a > 0.5 ? 6 : a > 0.25 ? 4 : a > 0.0 ? 2 : 0;
    if (a > 0.25)
        strengths.push_back(fmt::format("RS vs QQQ {}% — {} relative {}", signed_fixed_text(rs_qqq, 2),
                                        std::abs(rs_qqq) > 0.5 ? "strong" : "positive",
                                        is_long ? "strength" : "weakness"));
    else if (a < 0.0)
        cautions.push_back(fmt::format("RS vs QQQ {}% — relative {} working against setup",
                                       signed_fixed_text(rs_qqq, 2), is_long ? "weakness" : "strength"));
    // No sector RS earns 4 of the 7 sector points as partial credit.
    if (!row.rs_vs_sector) {
        rs_pts += 4;
    } else {
        const double x = *row.rs_vs_sector * s;
        rs_pts += x > 0.5 ? 7 : x > 0.25 ? 5 : x > 0.0 ? 3 : x > -0.25 ? 1 : 0;
        if (x > 0.25)
            strengths.push_back(fmt::format("Leading sector peers — RS vs {} positive", fund_name));
        else if (x < 0.0)
            cautions.push_back(fmt::format("Lagging sector peers — RS vs {} negative", fund_name));
    }
    const double o = pct_open * s;
    // The move since open adds up to 5, so relative strength tops out at 8 + 7 + 5 = 20.
    rs_pts += o > 1.5 ? 5 : o > 0.75 ? 4 : o > 0.35 ? 3 : o > 0.0 ? 2 : 0;

    // ORB Structure.
    const std::optional<double> trigger = is_long ? row.orh : row.orl;
    const bool broke = is_long ? row.broke_orh : row.broke_orl;
    const bool beyond_status = orb_status == (is_long ? "Above ORH" : "Below ORL");
    Points orb_pts = 0;
    // ORB points build up to 20: 7 for the status beyond the trigger, 5 for price beyond the
    // trigger, 5 for a holding retest, and 3 more for the status. A break that fell back inside
    // the ORB scores 3.
    if (beyond_status) {
        orb_pts = 7;
        strengths.push_back(is_long
                                ? fmt::format("Above ORH {} — ORB structure confirms long direction", price_text(row.orh))
                                : fmt::format("Below ORL {} — ORB structure confirms short direction", price_text(row.orl)));
    } else if (orb_status == "Inside ORB" && broke) {
        orb_pts = 3;
        cautions.push_back(is_long ? "ORH was broken but price re-entered ORB — structure weakens"
                                   : "ORL was broken but price re-entered ORB — structure weakens");
    }
    // Captured before the later additions, so it means the status was beyond the trigger.
    const bool confirmed = orb_pts == 7;
    const bool both_prices = present_non_zero(row.current) && present_non_zero(trigger);
    // The price check needs both prices known and non-zero. If it fails, the break flag alone adds
    // 2.
    if (both_prices && (is_long ? *row.current > *trigger : *row.current < *trigger))
        orb_pts += 5;
    else if (broke)
        orb_pts += 2;
    const bool retest_holding = contains(label, "Retest Holding");
    if (retest_holding) {
        orb_pts += 5;
        strengths.push_back("ORH/ORL retest holding — clean structure for continuation");
    } else if (confirmed) {
        orb_pts += 2;
    }
    // A confirmed row priced beyond the trigger but with no retest therefore scores 7 + 5 + 2 + 3
    // = 17.
    if (beyond_status)
        orb_pts += 3;

    // VWAP Control.
    Points vwap_pts = 0;
    const std::string vwap_price = price_text(row.vwap);
    // An aligned status scores 7 plus 5 with a retest or 3 without. The later +3 applies to any
    // Above or Below status, aligned or not, so a long below VWAP still gets 3. Near totals 3 + 1
    // + 1 = 5, and an unknown status scores 0.
    if (is_long && vwap_status == "Above") {
        vwap_pts = 7 + (retest_holding ? 5 : 3);
        strengths.push_back(fmt::format("Above VWAP {} — tape control confirmed", vwap_price));
    } else if (!is_long && vwap_status == "Below") {
        vwap_pts = 7 + (retest_holding ? 5 : 3);
        strengths.push_back(fmt::format("Below VWAP {} — tape control confirmed for short", vwap_price));
    } else if (vwap_status == "Near") {
        vwap_pts = 3 + 1;
        cautions.push_back(fmt::format("Near VWAP {} — no clear control yet", vwap_price));
    } else if (is_long) {
        cautions.push_back(fmt::format("Below VWAP {} — directional control missing for long", vwap_price));
    } else {
        cautions.push_back(fmt::format("Above VWAP {} — VWAP control missing for short", vwap_price));
    }
    if (vwap_status == "Above" || vwap_status == "Below") {
        vwap_pts += 3;
    } else if (vwap_status == "Near") {
        vwap_pts += 1;
        cautions.push_back("Chopping around VWAP — clear directional control not established");
    }

    // Location/Risk-Reward.
    Points location_pts = 0;
    std::string location_detail = "Ext: N/A";
    if (both_prices && *trigger > 0.0) {
        // e is the extension past the trigger in the setup's direction. Example: a long at 101
        // over an ORH of 100 gives e = 1.0, worth 2 points with a caution. A negative e (back
        // inside) scores 1.
        const double e = (*row.current - *trigger) / *trigger * 100.0 * s;
        location_detail = fmt::format("Ext from trigger: {}%", fixed_text(std::abs(e), 2));
        if (e < 0.0) {
            location_pts = 1;
        } else if (e <= 0.25) {
            location_pts = 5;
            strengths.push_back("Near ORH/ORL — favorable location for continuation");
        } else if (e <= 0.6) {
            location_pts = 4;
        } else if (e <= 1.0) {
            location_pts = 2;
            cautions.push_back("Somewhat extended from trigger — potential chase risk");
        } else if (e <= 2.0) {
            location_pts = 1;
            cautions.push_back("Extended from trigger — elevated chase risk from current price");
        } else {
            cautions.push_back("Significantly extended — setup may be late from current price");
        }
    } else {
        // With no usable prices the extension part gets a partial 2.
        location_pts = 2;
    }
    // Uses the size of the move from open in either direction, up to 5 points.
    const double m = std::abs(pct_open);
    if (m < 0.5) {
        location_pts += 5;
    } else if (m < 1.0) {
        location_pts += 4;
    } else if (m < 2.0) {
        location_pts += 3;
    } else if (m < 3.0) {
        location_pts += 2;
        cautions.push_back("Already moved significantly from open — room to target may be limited");
    } else {
        location_pts += 1;
        cautions.push_back("Large move from open — extension risk, limited room to next level");
    }
    std::string risk_word;
    // The risk part comes from the label: retest holding +5, Confirming +4, relative strength or
    // weakness +3, otherwise +2. That puts location at most 15.
    if (retest_holding) {
        location_pts += 5;
        risk_word = "defined";
    } else if (contains(label, "Confirming")) {
        location_pts += 4;
        risk_word = "defined";
    } else if (contains(label, "Relative Strength") || contains(label, "Relative Weakness")) {
        location_pts += 3;
        risk_word = "moderate";
        cautions.push_back("Stop is VWAP — wider risk without ORB confirmation level");
    } else {
        location_pts += 2;
        risk_word = "wide";
    }

    // Volume/Participation.
    Points volume_pts = 5;
    std::string volume_detail = "Volume data unavailable — partial credit applied";
    if (!row.vol_ratio) {
        cautions.push_back("Volume data unavailable — confirm participation on chart");
    } else {
        const double v = *row.vol_ratio;
        volume_detail = fmt::format("Recent vol {}× session avg", fixed_text(v, 1));
        if (v > 2.0) {
            volume_pts = 10;
            strengths.push_back(fmt::format("Volume expansion — recent bars {}× session average", fixed_text(v, 1)));
        } else if (v > 1.5) {
            volume_pts = 8;
            strengths.push_back(fmt::format("Above-average participation — {}× session average", fixed_text(v, 1)));
        } else if (v > 1.0) {
            volume_pts = 6;
        } else if (v > 0.7) {
            volume_pts = 4;
            cautions.push_back("Volume below session average — participation not yet confirming");
        } else {
            volume_pts = 2;
            cautions.push_back("Low volume — weak participation is a caution flag");
        }
    }

    // Time/Event Risk.
    const TimeWindow window = time_window(now);
    if (window.caution)
        cautions.push_back(window.caution);
    if (window.strength)
        strengths.push_back(window.strength);

    // Component maxima add up to 100. The score is capped at 100 and the grade is taken from the
    // uncapped sum.
    const Points sum = context + rs_pts + orb_pts + vwap_pts + location_pts + volume_pts + window.points;
    const Points total = std::min<Points>(sum, 100);

    // Invalidation.
    std::vector<std::string> parts;
    if (is_long) {
        // A price is quoted only when it is known and non-zero. The parts are joined with " / ".
        parts.push_back(present_non_zero(row.vwap) ? fmt::format("loses VWAP {}", vwap_price) : "loses VWAP");
        if (present_non_zero(row.orh))
            parts.push_back(fmt::format("fails back below ORH {}", price_text(row.orh)));
        parts.push_back("higher low breaks or failed retest forms");
    } else {
        parts.push_back(present_non_zero(row.vwap) ? fmt::format("reclaims VWAP {}", vwap_price) : "reclaims VWAP");
        if (present_non_zero(row.orl))
            parts.push_back(fmt::format("closes back above ORL {}", price_text(row.orl)));
        parts.push_back("lower high pattern breaks or reclaim holds");
    }
    const std::string invalidation = fmt::format("{} structure weakens if price {}.", is_long ? "Long" : "Short",
                                                 fmt::join(parts, " / "));

    // Next level.
    std::string next_level = "Next level unavailable from current intraday data. Confirm on chart.";
    if (both_prices) {
        const double t = *trigger;
        // p is how far price sits past the trigger in the setup direction. Above 0.5% the text
        // states the distance; otherwise it names the trigger.
        const double p = is_long ? (*row.current - t) / t * 100.0 : (t - *row.current) / t * 100.0;
        if (is_long)
            next_level = p > 0.5
                ? fmt::format("Price is {}% above ORH {} — next intraday resistance unavailable from scanner data. "
                              "Confirm on chart.",
                              fixed_text(p, 2), price_text(row.orh))
                : fmt::format("ORH {} is trigger — extension above opens toward next intraday level. Confirm on chart.",
                              price_text(row.orh));
        else
            next_level = p > 0.5
                ? fmt::format("Price is {}% below ORL {} — next intraday support unavailable from scanner data. "
                              "Confirm on chart.",
                              fixed_text(p, 2), price_text(row.orl))
                : fmt::format("ORL {} is trigger — extension below opens toward next intraday level. Confirm on chart.",
                              price_text(row.orl));
    }

    // Summary.
    const std::string rs_word = rs_pts >= 14 ? "strong" : rs_pts >= 8 ? "moderate" : "weak";
    const Points structure = orb_pts + vwap_pts;
    const std::string structure_word = structure >= 25 ? "clean" : structure >= 16 ? "moderate" : "unclean";
    const std::string location_word = location_pts >= 11 ? "favorable" : location_pts >= 8 ? "moderate" : "extended";
    const std::string summary = fmt::format(
        "Market/sector context is {} for {} structure. Relative {} vs QQQ is {}. ORB/VWAP structure is {}. "
        "Current location is {}{}. Risk is {}{}. Structure only. Not a signal. Confirm on chart.",
        market_word, is_long ? "long" : "short", is_long ? "strength" : "weakness", rs_word, structure_word,
        location_word, location_word == "extended" ? " — elevated chase risk from current price" : "", risk_word,
        risk_word == "defined" ? " — invalidation levels are clear" : "");

    // These maxima (15 + 20 + 20 + 15 + 15 + 10 + 5) match the caps of the tallies above.
    Json components = Json::object();
    components["Market/Sector Context"] = component(context, 15, fmt::format("Market {} · Sector {}", market_word, sector_word));
    components["Relative Strength/Weakness"] = component(
        rs_pts, 20, fmt::format("RS vs QQQ {}% · RS vs SPY {}%", signed_fixed_text(rs_qqq, 2), signed_fixed_text(rs_spy, 2)));
    components["ORB Structure"] = component(orb_pts, 20, orb_status);
    components["VWAP Control"] = component(vwap_pts, 15, fmt::format("VWAP status: {}", vwap_status));
    components["Location/Risk-Reward"] = component(location_pts, 15, location_detail);
    components["Volume/Participation"] = component(volume_pts, 10, volume_detail);
    components["Time/Event Risk"] = component(window.points, 5, window.detail);

    Json out = Json::object();
    out["ticker"] = std::string(ticker);
    out["label"] = std::string(label);
    out["direction"] = *direction;
    out["score"] = total;
    out["grade"] = grade_of(static_cast<double>(sum));
    out["components"] = std::move(components);
    out["strengths"] = strengths;
    out["cautions"] = cautions;
    out["invalidation"] = invalidation;
    out["next_level"] = next_level;
    out["summary"] = summary;
    return out;
}

Json build_sqs_card(std::string_view ticker, const ScanRow& row, std::span<const ScanRow> rows,
                    const NyDateTime& now, std::string_view side)
{
    Json card = score_setup_quality(ticker, row, rows, now);
    const Json* score = json_member(card, "score");
    // q is the setup-quality score; an unrated card gives 0.
    const double q = score ? json_f64(*score).value_or(0.0) : 0.0;
    const std::string_view label = label_of(row);

    double raw = 0.0;
    if (side == "chop") {
        // A chop row's structure is only the size of its RS versus QQQ.
        raw = std::abs(row.rs_vs_qqq.value_or(0.0));
    } else {
        const bool watch = side == "watch";
        // A watch row is long if its label contains "Long" or "Reclaim" and short otherwise. For
        // other sides, anything but "long" is short.
        const bool is_long = side == "long" || (watch && (contains(label, "Long") || contains(label, "Reclaim")));
        const bool is_short = !is_long;
        const double s = is_long ? 1.0 : -1.0;

        Points focus = 0;
        const std::string focus_status = row.focus_status.value_or("");
        // Focus status is worth up to 40; any other status earns 0.
        if (focus_status == "Focus Worthy")
            focus = 40;
        else if (focus_status == "Watch Only")
            focus = 30;
        else if (focus_status == "Low Quality")
            focus = 10;

        // Label points count only for the sides the label belongs to.
        const bool long_side = side == "long" || watch;
        const bool short_side = side == "short" || watch;
        // 10 is the default when the label does not belong to a side being scored.
        Points label_pts = 10;
        if (long_side && label == "ORB Long Confirming")
            label_pts = 60;
        else if (short_side && label == "ORB Short Confirming")
            label_pts = 60;
        else if (long_side && label == "ORB Long Retest Holding")
            label_pts = 50;
        else if (short_side && label == "ORB Short Retest Holding")
            label_pts = 50;
        else if (long_side && label == "Relative Strength Long")
            label_pts = 35;
        else if (short_side && label == "Relative Weakness Short")
            label_pts = 35;
        else if (long_side && label == "VWAP Reclaim Watch")
            label_pts = 20;
        else if (short_side && label == "VWAP Rejection / Breakdown Watch")
            label_pts = 20;

        const std::string vwap_status = row.vwap_status.value_or("");
        Points vwap_pts = 0;
        if ((is_long && vwap_status == "Above") || (is_short && vwap_status == "Below"))
            vwap_pts = 15;
        else if (vwap_status == "Near")
            vwap_pts = 5;
        const std::string orb_status = row.orb_status.value_or("");
        Points range_pts = 0;
        if ((is_long && orb_status == "Above ORH") || (is_short && orb_status == "Below ORL"))
            range_pts = 15;
        else if (orb_status == "Inside ORB")
            range_pts = 5;
        else if (orb_status == "ORB Forming")
            range_pts = 4;

        // RS vs QQQ earns up to 10, and RS vs SPY and vs sector up to 5 each. Missing sector RS
        // earns 0 here, unlike in the quality score.
        auto spy_ladder = [](double r) -> Points { return r > 0.5 ? 5 : r > 0.25 ? 3 : r > 0.0 ? 1 : 0; };
        const double r_qqq = row.rs_vs_qqq.value_or(0.0) * s;
        const Points qqq_pts = r_qqq > 1.0 ? 10 : r_qqq > 0.5 ? 7 : r_qqq > 0.25 ? 4 : r_qqq > 0.0 ? 2 : 0;
        const Points spy_pts = spy_ladder(row.rs_vs_spy.value_or(0.0) * s);
        const Points sector_pts = row.rs_vs_sector ? spy_ladder(*row.rs_vs_sector * s) : 0;

        Points volume_pts = 0;
        if (row.vol_ratio) {
            const double v = *row.vol_ratio;
            volume_pts = v > 2.0 ? 8 : v > 1.5 ? 5 : v > 1.0 ? 2 : 0;
        }

        Points penalty = 0;
        std::optional<double> e;
        const std::optional<double> trigger = is_long ? row.orh : row.orl;
        if (present_non_zero(row.current) && present_non_zero(trigger) && *trigger > 0.0)
            e = is_long ? (*row.current - *trigger) / *trigger * 100.0 : (*trigger - *row.current) / *trigger * 100.0;
        // The extension penalty runs from 0 (at 0.5% or less) down to -20 (beyond 2%).
        if (e)
            penalty = *e > 2.0 ? -20 : *e > 1.5 ? -12 : *e > 1.0 ? -6 : *e > 0.5 ? -2 : 0;
        // A watch row with little or no extension has its penalty replaced by distance from VWAP.
        // Example: 1.8% from VWAP gives -5.
        if (watch && (!e || *e <= 0.5) && present_non_zero(row.current) && present_non_zero(row.vwap) && *row.vwap > 0.0) {
            const double d = std::abs(*row.current - *row.vwap) / *row.vwap * 100.0;
            penalty = d > 2.0 ? -10 : d > 1.5 ? -5 : 0;
        }

        // The non-chop tally is at most 40 + 60 + 15 + 15 + 10 + 5 + 5 + 8 = 158.
        raw = static_cast<double>(focus + label_pts + vwap_pts + range_pts + qqq_pts + spy_pts + sector_pts
                                  + volume_pts + penalty);
    }

    const double c = std::clamp(raw, -20.0, 158.0);
    // Shifting c by 20 gives 0–178, and 278 is 100 + 178, so both parts map onto 0–100. Example: q
    // = 70 and c = 100 give 190 × 100 / 278 ≈ 68.3, which rounds to 68 and grades "C".
    const double combined_value = round_to((q + c + 20.0) * 100.0 / 278.0, 0);
    // A NaN input, such as a NaN RS on a chop row, gives 0 instead of an undefined conversion.
    const Points combined = std::isnan(combined_value) ? 0 : static_cast<Points>(combined_value);

    // Keeps the setup-quality score, truncated, beside the blended score that replaces it.
    card["context_score"] = static_cast<Points>(q);
    card["structure_pts"] = round_to(c, 1);
    card["score"] = std::clamp<Points>(combined, 0, 100);
    card["grade"] = grade_of(static_cast<double>(combined));
    // The structure entry is added only when components is an object. Unrated cards carry an empty
    // object, so they receive it too.
    if (Json* components = card.contains("components") ? &card["components"] : nullptr; components && components->is_object()) {
        Json structure = Json::object();
        structure["score"] = round_to(c + 20.0, 1);
        structure["max"] = 178;
        structure["detail"] = "focus + setup label + VWAP/ORB confirmation + RS + volume − extension penalty";
        (*components)["Structure (card ordering)"] = std::move(structure);
    }
    return card;
}

}
