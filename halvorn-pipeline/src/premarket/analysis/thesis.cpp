/*
 * Builds a trading thesis for one ticker from its premarket row and a breadth snapshot shared by
 * all tickers, and returns it as a JSON object of text fields. premarket_thesis reads the row's
 * bias and hands off to one of four builders. One fills a no-data thesis with dashes. The bullish,
 * bearish and neutral builders quote prior-day and premarket levels where the row has them and
 * fall back to generic wording where it does not. Breadth caution and warning tags set the fade
 * and fakeout risk grades and the scenario note, and only the neutral builder ranks levels around
 * the premarket price. build_thesis_map runs this over every row and keys the results by ticker.
 */
#include <halvorn/pipeline/premarket/analysis/thesis.h>

#include <halvorn/core/liquidity/premarket_row_levels.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvorn {

namespace {

// Filler for every level and condition field of the no-data thesis.
constexpr std::string_view DASH = "—";

std::string price_text(double price)
{
    // Every price in the thesis text goes through here, so all quoted levels share one two-decimal
    // format.
    return fixed_text(price, 2);
}

// What the thesis reads of the row: numbers present only when they are JSON numbers.
struct ThesisInputs : PremarketRowLevels {
    // Labels for up_level and dn_level, empty when the row lacks them. The bullish and bearish
    // builders quote them as given, while the neutral builder puts Res or Sup in place of an empty
    // one.
    std::string up_label, dn_label;

    explicit ThesisInputs(Json const& row)
        : PremarketRowLevels(row)
        , up_label(row_str(row, "up_label", ""))
        , dn_label(row_str(row, "dn_label", ""))
    {
    }
};

// A present 0 counts as missing here, so a zero level never becomes a quoted target or the anchor
// of a condition.
bool usable(std::optional<double> const& value)
{
    return value && *value != 0;
}

// The price, or "?" when the field is absent (a present 0 is written 0.00).
std::string or_unknown(std::optional<double> const& value)
{
    return value ? price_text(*value) : std::string("?");
}

// Caution defaults to Low when the snapshot lacks it. Only string entries of the tag array are
// kept, so a missing or non-array tag field leaves no tags.
struct Breadth {
    std::string caution;
    std::vector<std::string> tags;

    explicit Breadth(Json const& breadth)
        : caution(row_str(breadth, "breadth_caution_level", "Low"))
    {
        Json const* list = json_member(breadth, "breadth_warning_tags");
        if (list && list->is_array())
            for (Json const& tag : *list)
                if (tag.is_string())
                    tags.push_back(tag.get<std::string>());
    }

    bool high() const { return is_high_caution(caution); }
    bool tagged(std::string_view tag) const { return has_tag(tag, tags); }
};

// to_json emits every field. fade_risk and fakeout_risk start at Low and a builder can only raise
// them, so the no-data thesis, and any thesis where no rule fires, reports Low.
struct Thesis {
    std::string type, long_valid_if, long_fails_if, short_flip_if, short_valid_if, key_bullish_level,
        key_bearish_level, upside_target_1, upside_target_2, downside_target_1, downside_target_2,
        long_invalidation, short_invalidation, fade_risk = "Low", fakeout_risk = "Low", scenario_note;

    Json to_json() const
    {
        Json out = Json::object();
        out["thesis_type"] = type;
        out["long_valid_if"] = long_valid_if;
        out["long_fails_if"] = long_fails_if;
        out["short_flip_if"] = short_flip_if;
        out["short_valid_if"] = short_valid_if;
        out["key_bullish_level"] = key_bullish_level;
        out["key_bearish_level"] = key_bearish_level;
        out["upside_target_1"] = upside_target_1;
        out["upside_target_2"] = upside_target_2;
        out["downside_target_1"] = downside_target_1;
        out["downside_target_2"] = downside_target_2;
        out["long_invalidation"] = long_invalidation;
        out["short_invalidation"] = short_invalidation;
        out["fade_risk"] = fade_risk;
        out["fakeout_risk"] = fakeout_risk;
        out["scenario_note"] = scenario_note;
        return out;
    }
};

// Every level and condition field gets the dash except long_valid_if and scenario_note, which
// carry the no-data message. Both risks keep their Low defaults.
Thesis no_data_thesis()
{
    Thesis t;
    t.type = "No Data";
    std::string const dash(DASH);
    for (std::string* field : { &t.long_fails_if, &t.short_flip_if, &t.short_valid_if, &t.key_bullish_level,
             &t.key_bearish_level, &t.upside_target_1, &t.upside_target_2, &t.downside_target_1,
             &t.downside_target_2, &t.long_invalidation, &t.short_invalidation })
        *field = dash;
    t.long_valid_if = "No premarket data available.";
    t.scenario_note = "No premarket data. No thesis available.";
    return t;
}

Thesis bullish_thesis(ThesisInputs const& in, Breadth const& breadth)
{
    Thesis t;
    t.type = "Bullish";
    // Above PDH needs both a usable PDH and a positive vs_pdh. Otherwise the text asks for a
    // reclaim, which prints ? when PDH is absent.
    bool const above_pdh = usable(in.pdh) && in.vs_pdh && *in.vs_pdh > 0;
    t.long_valid_if = above_pdh
        ? fmt::format("Holds above PDH {} after open. ORH break after 9:45 confirms continuation. VWAP must hold.",
              price_text(*in.pdh))
        : fmt::format("Reclaims PDH {} after open. ORH break after 9:45 required. VWAP hold required.",
              or_unknown(in.pdh));
    t.long_fails_if = fmt::format("Below VWAP after open. ORH never breaks. Loses PDH {} / PDC {}. Sector ETF fails VWAP.",
        or_unknown(in.pdh), or_unknown(in.pdc));
    t.short_flip_if = "Bullish thesis fails + ORL break + failed retest from below. Failed bull ≠ clean short. "
                      "Confirm retest rejection before flip.";
    t.short_valid_if = fmt::format(
        "ORL breaks AND rejects retest AND sector confirms downside AND room exists to PDC {} / PDL {}.",
        or_unknown(in.pdc), or_unknown(in.pdl));
    t.key_bullish_level = usable(in.pdh) ? "PDH " + price_text(*in.pdh) : "PDH/PMH after open";
    t.key_bearish_level = usable(in.pdc) ? "ORL / PDC " + price_text(*in.pdc) : "ORL / VWAP after open";
    // Falls back in order: the row's up level with its label, then PMH, then generic text. A zero
    // level is skipped like an absent one.
    t.upside_target_1 = usable(in.up_level) ? in.up_label + " " + price_text(*in.up_level)
        : usable(in.pmh)                    ? "PMH " + price_text(*in.pmh)
                                            : "Nearest resistance above";
    t.upside_target_2 = "Next round# or prior swing high above";
    t.downside_target_1 = usable(in.dn_level) ? in.dn_label + " " + price_text(*in.dn_level)
        : usable(in.pdc)                      ? "PDC " + price_text(*in.pdc)
                                              : "PDC / VWAP";
    t.downside_target_2 = usable(in.pdl) ? "PDL " + price_text(*in.pdl) : "PDL / prior support";
    t.long_invalidation = fmt::format("Loses VWAP or falls back below PDH {} / PDC {}. ORL break confirms failure.",
        or_unknown(in.pdh), or_unknown(in.pdc));
    t.short_invalidation = fmt::format("Reclaims PDH {} or ORH holds / VWAP reclaimed.", or_unknown(in.pdh));

    // Gap size ignores direction, and a missing gap counts as 0, so only caution or tags can raise
    // the risks.
    double const gap = std::fabs(in.gap_pct.value_or(0));
    bool const high = breadth.high();
    // Example: a 1.2 gap with High caution fails the High test, which needs more than 2.0, and
    // fails the plain 1.5 test. It passes the 0.8 test with high caution, so fade risk is Medium.
    // The PREMARKET_FADE_RISK_ELEVATED tag alone gives High at any gap.
    if ((gap > 2.0 && high) || breadth.tagged("PREMARKET_FADE_RISK_ELEVATED"))
        t.fade_risk = "High";
    else if (gap > 1.5 || (gap > 0.8 && high))
        t.fade_risk = "Medium";
    // Either tag gives High. Otherwise high caution, or a gap above 1.0 such as 1.1 with Low
    // caution, gives Medium.
    if (breadth.tagged("NARROW_LEADERSHIP") || breadth.tagged("FAKEOUT_RISK_ELEVATED"))
        t.fakeout_risk = "High";
    else if (high || gap > 1.0)
        t.fakeout_risk = "Medium";

    // Under high caution the note names the caution level and adds one sentence for the first tag
    // found, checked as narrow leadership, then fakeout, then fade. The Medium test is an exact
    // string match, so any other caution text gets the plain bullish note.
    if (high) {
        t.scenario_note = fmt::format("Bullish premarket, but breadth caution is {}.", breadth.caution);
        if (breadth.tagged("NARROW_LEADERSHIP"))
            t.scenario_note += " Narrow leadership — require ORH break + VWAP hold. Fakeout risk elevated.";
        else if (breadth.tagged("FAKEOUT_RISK_ELEVATED"))
            t.scenario_note += " Fakeout risk elevated — require live ORH break confirmation before acting.";
        else if (breadth.tagged("PREMARKET_FADE_RISK_ELEVATED"))
            t.scenario_note += " Fade risk elevated — do not treat PM strength as trade-ready.";
        else
            t.scenario_note += " Require ORH break + VWAP hold. Do not chase PM levels.";
    } else if (breadth.caution == "Medium") {
        if (breadth.tagged("WATCHLIST_WEAKNESS"))
            t.scenario_note = "Bullish premarket but watchlist breadth is weak. Require live ORH break validation before acting.";
        else if (breadth.tagged("SECTOR_DIVERGENCE"))
            t.scenario_note = "Bullish premarket but sector breadth diverges. Confirm sector ETF above VWAP before acting on long side.";
        else
            t.scenario_note = "Bullish premarket, mixed breadth context. Confirm ORH break + VWAP hold after open.";
    } else {
        t.scenario_note = "Bullish structure. Confirm ORH break and VWAP hold after open before acting.";
    }
    return t;
}

// Reached for any bias other than N/A, NEUTRAL and BULLISH. It anchors on PDL as the repair level
// and on the row's down level or PML as targets, and never raises fade risk.
Thesis bearish_thesis(ThesisInputs const& in, Breadth const& breadth)
{
    Thesis t;
    t.type = "Bearish";
    t.long_valid_if = fmt::format(
        "Reclaims VWAP AND PDL {} AND breaks ORH after 9:45. Bullish repair requires full reclaim and hold.",
        or_unknown(in.pdl));
    t.long_fails_if = fmt::format("Stays below PDL {} / VWAP. ORL breaks or retest fails.", or_unknown(in.pdl));
    t.short_flip_if = fmt::format(
        "Price stays below VWAP. ORL break + failed retest from below. Sector confirms downside. Room to PDL {}.",
        or_unknown(in.pdl));
    t.short_valid_if = fmt::format("Stays below VWAP. Rejects repair level. ORL breaks and holds below PDC {} / PDL {}.",
        or_unknown(in.pdc), or_unknown(in.pdl));
    t.key_bullish_level = usable(in.pdl) ? "VWAP reclaim + PDL " + price_text(*in.pdl) : "VWAP / PDC repair";
    t.key_bearish_level = usable(in.pdl) ? "PDL " + price_text(*in.pdl) : "PDL / overnight low";
    t.upside_target_1 = usable(in.pdl) ? "PDL " + price_text(*in.pdl) : "PDL (repair level)";
    t.upside_target_2 = usable(in.pdc) ? "PDC " + price_text(*in.pdc) + " / VWAP" : "PDC / VWAP";
    t.downside_target_1 = usable(in.dn_level) ? in.dn_label + " " + price_text(*in.dn_level)
        : usable(in.pml)                      ? "PML " + price_text(*in.pml)
                                              : "PML / overnight low";
    t.downside_target_2 = "Extension target / round# below";
    t.long_invalidation = fmt::format("Reclaims VWAP and holds above PDL {}. ORH break confirms structural repair.",
        or_unknown(in.pdl));
    t.short_invalidation = fmt::format("Reclaims PDL {} / VWAP. Breaks ORH or holds above retest level.",
        or_unknown(in.pdl));

    bool const high = breadth.high();
    // With defensive rotation, fakeout risk stays Low even under high caution, and the note reads
    // that rotation as support for the short side.
    if (high && !breadth.tagged("DEFENSIVE_ROTATION"))
        t.fakeout_risk = "Medium";
    if (high) {
        t.scenario_note = fmt::format(
            "Bearish premarket with {} breadth caution. Short-side structure has broad context support.",
            breadth.caution);
        if (breadth.tagged("DEFENSIVE_ROTATION"))
            t.scenario_note += " Defensive rotation in play — bearish on growth names is structurally supported.";
    } else if (breadth.caution == "Medium") {
        t.scenario_note = "Bearish premarket, mixed breadth. Confirm ORL break + VWAP rejection after open.";
    } else {
        t.scenario_note = "Bearish structure. Confirm ORL break and VWAP rejection after open.";
    }
    return t;
}

// Nearest first; of two levels within 0.2 % of each other the nearer one stays.
std::vector<ThesisLevel> thinned(std::vector<ThesisLevel> levels)
{
    // Each level is compared with the last one kept, not the last one seen, relative to its own
    // price. After 100.00, the level 100.15 is dropped (0.15/100.15 ≈ 0.0015) but 100.25 is kept
    // (≈ 0.0025). Callers pass only nonzero prices, so the division is defined.
    std::vector<ThesisLevel> kept;
    for (auto& level : levels)
        if (kept.empty() || std::fabs(kept.back().price - level.price) / level.price > 0.002)
            kept.push_back(std::move(level));
    return kept;
}

std::string pair_text(ThesisLevel const& level)
{
    return level.label + " " + price_text(level.price);
}

// Without a usable premarket price both lists start empty, and only the PDH/PMH and PDC/PDL
// fallbacks below can fill them.
Thesis neutral_thesis(ThesisInputs const& in, Breadth const& breadth)
{
    std::vector<ThesisLevel> resistances, supports;
    if (usable(in.pm_price)) {
        double const price = *in.pm_price;
        auto add_above = [&](std::optional<double> const& value, std::string label) {
            // The 0.01 % margin keeps a level sitting at the price out of both lists. At a price
            // of 50.00, a resistance must exceed 50.005.
            if (usable(value) && *value > price * 1.0001)
                resistances.push_back({ *value, std::move(label) });
        };
        auto add_below = [&](std::optional<double> const& value, std::string label) {
            if (usable(value) && *value < price * 0.9999)
                supports.push_back({ *value, std::move(label) });
        };
        add_above(in.pdh, "PDH");
        add_above(in.pmh, "PMH");
        add_above(in.up_level, in.up_label.empty() ? "Res" : in.up_label);
        add_below(in.pdc, "PDC");
        add_below(in.pml, "PML");
        add_below(in.pdl, "PDL");
        add_below(in.dn_level, in.dn_label.empty() ? "Sup" : in.dn_label);
    }
    // Resistances are sorted ascending and supports descending, so each list starts with the level
    // nearest the price, which is the order thinned relies on.
    stable_sort_by_f64(resistances, [](ThesisLevel const& level) { return level.price; }, SortOrder::Ascending);
    insertion_sort_levels_by_price_desc(supports);
    resistances = thinned(std::move(resistances));
    supports = thinned(std::move(supports));
    // Fallbacks are added after thinning and are not checked against the price, so they can sit on
    // the wrong side of it.
    if (resistances.empty()) {
        if (usable(in.pdh))
            resistances.push_back({ *in.pdh, "PDH" });
        else if (usable(in.pmh))
            resistances.push_back({ *in.pmh, "PMH" });
    }
    if (supports.empty()) {
        if (usable(in.pdc))
            supports.push_back({ *in.pdc, "PDC" });
        else if (usable(in.pdl))
            supports.push_back({ *in.pdl, "PDL" });
    }

    auto const level_at = [](std::vector<ThesisLevel> const& levels, std::size_t i) {
        return i < levels.size() ? std::optional<ThesisLevel>(levels[i]) : std::nullopt;
    };
    std::string const pdl_or_next = usable(in.pdl) ? "PDL " + price_text(*in.pdl) : std::string("Next support below");
    std::string const r1 = level_text(level_at(resistances, 0));
    std::string const r2 = resistances.size() >= 2 ? pair_text(resistances[1]) : std::string("Next resistance above");
    std::string s1, s2;
    // Two supports within 0.5 % of the first are quoted together as s1, and s2 moves on to the
    // third. PDC 50.00 and PML 49.80 differ by 0.4 %, which gives "PDC 50.00 / PML 49.80".
    // Thinning has already dropped pairs within about 0.2 %, so this joins only pairs between the
    // two thresholds.
    if (supports.size() >= 2
        && std::fabs(supports[0].price - supports[1].price) / supports[0].price < 0.005) {
        s1 = fmt::format("{} / {}", pair_text(supports[0]), pair_text(supports[1]));
        s2 = supports.size() > 2 ? pair_text(supports[2]) : pdl_or_next;
    } else {
        s1 = level_text(level_at(supports, 0));
        s2 = supports.size() >= 2 ? pair_text(supports[1]) : pdl_or_next;
    }

    bool const has_res = !resistances.empty();
    bool const has_sup = !supports.empty();
    Thesis t;
    t.type = "Neutral";
    // The second resistance is named only when two exist. An empty side falls back to
    // opening-range wording.
    t.long_valid_if = resistances.size() >= 2
        ? fmt::format("Breaks/reclaims {} and holds above VWAP. Stronger continuation only above {}. ORH break after "
                      "9:45 confirms.",
              r1, r2)
        : has_res ? fmt::format("Breaks/reclaims {} and holds above VWAP. ORH break after 9:45 confirms.", r1)
                  : std::string("ORH break after 9:45 + hold above VWAP.");
    t.long_fails_if = has_res && has_sup
        ? fmt::format("Rejects {} area or loses {} after open. Below VWAP confirms failure.", r1, s1)
        : std::string("Below VWAP or ORH never breaks.");
    t.short_flip_if = has_sup
        ? fmt::format("Loses {}, breaks ORL after 9:45, then retests from below and rejects. Room to {} required.", s1, s2)
        : std::string("ORL break + VWAP rejection + room to downside.");
    t.short_valid_if = has_sup
        ? fmt::format("Stays below {} / VWAP. ORL break and failed retest confirms bearish direction.", s1)
        : std::string("ORL break + retest rejection from below.");
    t.key_bullish_level = r1;
    t.upside_target_1 = r1;
    t.upside_target_2 = r2;
    t.key_bearish_level = s1;
    t.downside_target_1 = s1;
    t.downside_target_2 = s2;
    t.long_invalidation = has_res ? fmt::format("Loses VWAP or fails to hold above {} after break attempt.", r1)
                                  : std::string("Below VWAP or ORL break.");
    t.short_invalidation = has_res ? fmt::format("Reclaims {} or VWAP. ORH break confirms structural repair.", r1)
                                   : std::string("Reclaims PDH or ORH holds.");
    if (breadth.high())
        t.fakeout_risk = "Medium";
    // The compression note needs levels on both sides. Its high-caution form also quotes the
    // caution level.
    if (has_res && has_sup) {
        std::string const range = fmt::format("between {} support and {} resistance", s1, r1);
        t.scenario_note = breadth.high()
            ? fmt::format("Neutral compression {}. Breadth caution {} — wait for live break/reclaim or failure. Do not "
                          "anticipate direction.",
                  range, breadth.caution)
            : fmt::format("Neutral compression {}. Wait for live break/reclaim or failure. Do not anticipate.", range);
    } else {
        t.scenario_note = "Neutral until ORB/VWAP confirms direction after 9:45. Do not anticipate.";
    }
    return t;
}

}

bool is_high_caution(std::string_view caution)
{
    // Exact-case match: High and Extreme count, while high or any other text does not.
    return caution == "High" || caution == "Extreme";
}

bool has_tag(std::string_view tag, std::span<std::string const> tags)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::string level_text(std::optional<ThesisLevel> const& level)
{
    // Gives the label and price, or the placeholder "key level" when there is no level, as with an
    // empty resistance or support list.
    return level ? pair_text(*level) : std::string("key level");
}

Json premarket_thesis(Json const& row, Json const& breadth_snapshot)
{
    // A missing bias reads as N/A and gets the no-data thesis. The comparison is case-sensitive,
    // so any other text, including lower-case neutral, takes the bearish path.
    std::string const bias = row_str(row, "bias", "N/A");
    ThesisInputs const inputs(row);
    Breadth const breadth(breadth_snapshot);
    if (bias == "N/A")
        return no_data_thesis().to_json();
    if (bias == "NEUTRAL")
        return neutral_thesis(inputs, breadth).to_json();
    if (bias == "BULLISH")
        return bullish_thesis(inputs, breadth).to_json();
    return bearish_thesis(inputs, breadth).to_json();
}

Json build_thesis_map(std::span<Json const> rows, Json const& breadth_ctx)
{
    Json theses = Json::object();
    // A row without a ticker is stored under an empty key. A later row with the same ticker
    // replaces the earlier thesis.
    for (auto const& row : rows)
        theses[get_str(row, "ticker").value_or("")] = premarket_thesis(row, breadth_ctx);
    return theses;
}

}
