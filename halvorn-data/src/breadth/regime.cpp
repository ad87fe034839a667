/*
 * Classifies the day's market breadth into one of ten named regimes from three layers: index,
 * sector and watchlist. It then derives guidance text, a caution level and warning tags from the
 * same inputs. read_inputs flattens the layers once into an Inputs record of advancing shares,
 * per-symbol changes and sector-group averages. regime_of walks an ordered decision tree over that
 * record, and the guidance and caution steps key off the regime it returns. A missing share
 * becomes NaN and a missing symbol change becomes 0, so any comparison against an absent share is
 * false.
 */
#include <halvorn/data/breadth/regime.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace halvorn {

namespace {

constexpr std::string_view BROAD_RISK_ON = "Broad Risk-On";
constexpr std::string_view BROAD_RISK_OFF = "Broad Risk-Off";
constexpr std::string_view NARROW_TECH_SEMI = "Narrow Tech/Semi Leadership";
constexpr std::string_view NARROW_TECH = "Narrow Tech Leadership";
constexpr std::string_view INDEX_WEAKNESS = "Index Weakness With Improving Internals";
constexpr std::string_view INDEX_STRENGTH = "Index Strength With Weak Internals";
constexpr std::string_view DEFENSIVE_ROTATION = "Defensive Rotation";
constexpr std::string_view CYCLICAL_ROTATION = "Cyclical Rotation";
constexpr std::string_view WATCHLIST_DIVERGENCE = "Watchlist Divergence";
constexpr std::string_view MIXED_CHOPPY = "Mixed / Choppy";

// NaN rather than 0 for a missing share, so an absent layer fails every threshold instead of
// reading as zero participation. Reading it as zero would pass the risk-off tests.
double share_of(BreadthLayer const& layer) { return layer.advancing_pct.value_or(std::nan("")); }

// The last entry of the name, as a map built from the detail would hold it.
std::optional<double> find_change(BreadthLayer const& layer, std::string_view symbol)
{
    auto found = std::find_if(layer.detail.rbegin(), layer.detail.rend(),
        [symbol](NamedValue const& entry) { return entry.first == symbol; });
    if (found == layer.detail.rend())
        return std::nullopt;
    return found->second;
}

// A symbol missing from the detail counts as 0.0. find_change is used directly where presence
// itself matters, as for RSP and the semiconductor ETFs.
double change_of(BreadthLayer const& layer, std::string_view symbol) { return find_change(layer, symbol).value_or(0.0); }

// I, S and W hold the index, sector and watchlist advancing shares. The ticker fields hold each
// symbol's detail value, which is 0 when absent.
struct Inputs {
    double I, S, W;
    double SPY, QQQ, IWM, RSP;
    double XLK, XLC, XLP, XLV, XLU, XLF, XLI, XLE;
    bool rsp_listed;
    bool semis_strong;
    bool smh_strong;
    bool sector_detail_empty;
    double defensive, growth, cyclical;
};

Inputs read_inputs(BreadthLayer const& index, BreadthLayer const& sector, BreadthLayer const& watchlist)
{
    Inputs in {};
    in.I = share_of(index);
    in.S = share_of(sector);
    in.W = share_of(watchlist);
    in.SPY = change_of(index, "SPY");
    in.QQQ = change_of(index, "QQQ");
    in.IWM = change_of(index, "IWM");
    in.RSP = change_of(index, "RSP");
    in.rsp_listed = find_change(index, "RSP").has_value();
    in.XLK = change_of(sector, "XLK");
    in.XLC = change_of(sector, "XLC");
    in.XLP = change_of(sector, "XLP");
    in.XLV = change_of(sector, "XLV");
    in.XLU = change_of(sector, "XLU");
    in.XLF = change_of(sector, "XLF");
    in.XLI = change_of(sector, "XLI");
    in.XLE = change_of(sector, "XLE");
    auto const soxx = find_change(sector, "SOXX");
    auto const smh = find_change(sector, "SMH");
    // Semis count as strong on SOXX above 0.5 when SOXX is listed, and fall back to SMH only when
    // it is not. smh_strong stays separate because the QQQ branch tests it on its own.
    in.smh_strong = smh && *smh > 0.5;
    in.semis_strong = soxx ? *soxx > 0.5 : in.smh_strong;
    in.sector_detail_empty = sector.detail.empty();
    // Averages always divide by the full group size, so a missing sector pulls its group toward 0.
    // Example: XLP 0.6, XLV 0.5 and XLU absent give a defensive average of 0.367.
    in.defensive = (in.XLP + in.XLV + in.XLU) / 3;
    in.growth = (in.XLK + in.XLC) / 2;
    in.cyclical = (in.XLI + in.XLF + in.XLE) / 3;
    return in;
}

// Reached only after the index-led tests fail. Defensive is checked before cyclical, which is
// checked before watchlist divergence. Example: defensive 0.5 and growth -0.3 with S at 0.5 pass
// all four defensive conditions.
std::string_view rotation_regime(Inputs const& in)
{
    if (in.defensive > 0 && in.defensive > in.growth + 0.3 && in.growth < 0 && in.S < 0.55)
        return DEFENSIVE_ROTATION;
    if (in.IWM > 0.05 && in.cyclical > 0.3 && in.cyclical > in.XLK + 0.3)
        return CYCLICAL_ROTATION;
    // A NaN watchlist share makes the difference NaN, so divergence is never reported without a
    // watchlist share.
    if (std::fabs(in.W - in.S) > 0.3)
        return WATCHLIST_DIVERGENCE;
    return MIXED_CHOPPY;
}

std::string_view rsp_test(Inputs const& in)
{
    // Written as a negation so that an RSP not clearly up, including 0 when RSP is absent, counts
    // as lagging. Green headlines with a sector share under 0.45 then read as index strength on
    // weak internals.
    if (!(in.RSP > 0.05) && in.S < 0.45)
        return INDEX_STRENGTH;
    return rotation_regime(in);
}

std::string_view index_weakness_test(Inputs const& in)
{
    if (in.S >= 0.55)
        return INDEX_WEAKNESS;
    return rotation_regime(in);
}

// Order matters: broad tests come first, then semis, then QQQ, then SPY, with index weakness last.
// Example: I 0.8, S 0.7 and W 0.65 give risk-on. The same values with W missing (NaN) fail the
// first test and fall through.
std::string_view regime_of(Inputs const& in)
{
    if (in.I >= 0.7 && in.S >= 0.65 && in.W >= 0.6)
        return BROAD_RISK_ON;
    if (in.I <= 0.3 && in.S <= 0.3)
        return BROAD_RISK_OFF;
    if (in.semis_strong) {
        if (in.QQQ > 0.05 && in.S < 0.5)
            return NARROW_TECH_SEMI;
        if (in.SPY > 0.05 || in.QQQ > 0.05)
            return rsp_test(in);
        return index_weakness_test(in);
    }
    if (in.QQQ > 0.05) {
        // Qualifies on a QQQ lead over RSP above 0.4 or a strong SMH. Reaching this branch means
        // semis_strong was false, so smh_strong can be true here only when SOXX is listed but at
        // or below 0.5.
        if (in.S < 0.5 && (in.QQQ - in.RSP > 0.4 || in.smh_strong))
            return in.smh_strong ? NARROW_TECH_SEMI : NARROW_TECH;
        return rsp_test(in);
    }
    if (in.SPY > 0.05)
        return rsp_test(in);
    return index_weakness_test(in);
}

std::string guidance_of(std::string_view regime, Inputs const& in)
{
    if (regime == BROAD_RISK_ON)
        return "Strong broad participation across indices, sectors, and watchlist. Risk-on environment; ORB setups on "
               "leaders have broad tailwind.";
    if (regime == BROAD_RISK_OFF)
        return "Broad selling across indices and sectors. Short-side setups have structural tailwind; long setups need "
               "clear RS.";
    if (regime == NARROW_TECH_SEMI)
        return "QQQ and semis (SOXX/SMH) leading but sector breadth is weak. Bullish tape but narrow participation — "
               "focus on confirmed RS leaders in tech/semis only.";
    if (regime == NARROW_TECH)
        return "QQQ leading but broad sector participation is weak. Focus on tech leaders; broader risk-on not "
               "confirmed by internals.";
    if (regime == INDEX_WEAKNESS)
        return "Indices lagging but broad sector participation is improving. Watch for rotation opportunities; macro "
               "drag may be sector-specific.";
    if (regime == INDEX_STRENGTH)
        return "Headline indices are green but equal-weight (RSP) and sector breadth are weak. Narrow mega-cap "
               "leadership — broad participation not confirmed. Use caution on longs.";
    if (regime == DEFENSIVE_ROTATION)
        return "Defensive sectors (XLP/XLV/XLU) outperforming while growth sectors lag. Risk-off rotation — favor "
               "defensive setups; reduce growth/tech exposure.";
    if (regime == CYCLICAL_ROTATION)
        return "Cyclicals (XLF/XLI/XLE) and small caps (IWM) leading. Value/cyclical rotation in play — broader risk "
               "appetite but growth lagging.";
    if (regime == WATCHLIST_DIVERGENCE) {
        if (in.W > in.S)
            return "Trading watchlist much stronger than broad sector breadth. Mega-cap leaders outperforming market "
                   "internals — idiosyncratic strength.";
        return "Trading watchlist weaker than broad sector breadth. Individual name caution despite sector-level "
               "stability.";
    }
    if (in.S >= 0.5 && in.I >= 0.55)
        return "Moderate broad participation but no clear leadership theme. Confirm individual ticker RS/RW before "
               "acting on setups.";
    return "No clear directional leadership across market layers. Reduce sizing; wait for clearer tape. Focus on "
           "highest-conviction setups only.";
}

// The first matching rule wins. A share at or below 0.2 gives Extreme whatever the regime. The
// four narrow or divergent regimes then give High before the share floors are checked.
std::string caution_of(std::string_view regime, Inputs const& in)
{
    if (in.I <= 0.2 || in.S <= 0.2)
        return "Extreme";
    if (regime == WATCHLIST_DIVERGENCE || regime == NARROW_TECH || regime == NARROW_TECH_SEMI
        || regime == INDEX_STRENGTH)
        return "High";
    // A watchlist without a share is NaN, so its test is false on its own.
    if (in.S < 0.35 || in.W < 0.35)
        return "High";
    if (regime == DEFENSIVE_ROTATION || regime == CYCLICAL_ROTATION || regime == MIXED_CHOPPY)
        return "Medium";
    if (in.S < 0.5 || in.I < 0.5)
        return "Medium";
    return "Low";
}

std::vector<std::string> tags_of(Inputs const& in)
{
    std::vector<std::string> tags;
    bool const narrow = in.rsp_listed && in.QQQ > 0.1 && in.RSP < 0 && in.QQQ - in.RSP > 0.4;
    bool const index_only = in.I >= 0.6 && in.S < 0.4;
    if (in.I >= 0.65 && in.S >= 0.6 && in.W >= 0.55)
        tags.emplace_back("BROAD_SUPPORT");
    if (narrow)
        tags.emplace_back("NARROW_LEADERSHIP");
    if (std::fabs(in.S - in.I) > 0.25)
        tags.emplace_back("SECTOR_DIVERGENCE");
    if (in.I >= 0.5 && in.W < 0.4)
        tags.emplace_back("WATCHLIST_WEAKNESS");
    if (index_only)
        tags.emplace_back("INDEX_ONLY_STRENGTH");
    // Needs sector detail, a positive defensive average, growth below -0.1 and a defensive lead
    // above 0.25. That lead is looser than the 0.3 the regime rule asks for.
    if (!in.sector_detail_empty && in.defensive > 0 && in.growth < -0.1 && in.defensive > in.growth + 0.25)
        tags.emplace_back("DEFENSIVE_ROTATION");
    if (narrow || index_only)
        tags.emplace_back("FAKEOUT_RISK_ELEVATED");
    if (in.S < 0.4 || (narrow && in.S < 0.5))
        tags.emplace_back("PREMARKET_FADE_RISK_ELEVATED");
    return tags;
}

}

// Reads the layers once and feeds the same Inputs to every step. The result holds the regime name,
// guidance, caution and tags in that order.
BreadthRegime classify_breadth_regime(BreadthLayer const& index_layer, BreadthLayer const& sector_layer,
    BreadthLayer const& watchlist_layer)
{
    Inputs const in = read_inputs(index_layer, sector_layer, watchlist_layer);
    std::string_view const regime = regime_of(in);
    return BreadthRegime { std::string(regime), guidance_of(regime, in), caution_of(regime, in), tags_of(in) };
}

}
