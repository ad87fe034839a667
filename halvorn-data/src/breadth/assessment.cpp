/*
 * Turns three proxy layers and an optional constituent result into one BreadthSnapshot.
 * assess_breadth blends the layers' advancing shares into a weighted composite, and that composite
 * picks a category and a risk score. It also sums the layers' advancer and decliner counts. It
 * then decides whether constituent coverage is high enough to report true breadth alongside the
 * proxy. When any proxy layer is missing it returns unavailable_breadth_snapshot instead, and
 * notes from the proxy, the constituents and the caller are joined into one warning string.
 */
#include <halvorn/data/breadth/assessment.h>

#include <halvorn/data/breadth/proxy.h>

#include <halvorn/core/numbers.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>

namespace halvorn {

namespace {

constexpr double INDEX_WEIGHT = 0.353;
constexpr double SECTOR_WEIGHT = 0.412;
constexpr double WATCHLIST_WEIGHT = 0.235;
// Coverage percentages for true breadth: below 80 it is dropped for proxy-only, from 80 to under
// 95 it has Medium confidence, and from 95 it has High.
constexpr double MIN_CONSTITUENT_COVERAGE = 80.0;
constexpr double HIGH_CONFIDENCE_COVERAGE = 95.0;

// Label and risk score for one composite band.
struct Category {
    char const* name;
    std::int64_t risk;
};

// Bands are checked from the top down, so the first threshold met wins; 0.6058 gives POSITIVE
// BREADTH with risk 3. Two bands share a name but not a risk: 0.52 is NEUTRAL with risk 4, while
// 0.47 is NEUTRAL with risk 6, the same risk as WEAK at 0.42. A NaN composite fails every
// comparison and lands in VERY WEAK BREADTH.
Category category_of(double composite)
{
    if (composite >= 0.75)
        return { "STRONG BREADTH", 2 };
    if (composite >= 0.6)
        return { "POSITIVE BREADTH", 3 };
    if (composite >= 0.5)
        return { "NEUTRAL / MIXED BREADTH", 4 };
    if (composite >= 0.45)
        return { "NEUTRAL / MIXED BREADTH", 6 };
    if (composite >= 0.4)
        return { "WEAK BREADTH", 6 };
    if (composite >= 0.3)
        return { "WEAK BREADTH", 7 };
    return { "VERY WEAK BREADTH", 8 };
}

// A layer without an advancing share gives NaN, so any sum it feeds is NaN too.
double share_or_nan(BreadthLayer const& layer) { return layer.advancing_pct.value_or(std::nan("")); }

// Copies the universe tally into the snapshot's true_* counts and share fields; it is called only
// when constituent breadth is used.
void copy_tally(BreadthSnapshot& snapshot, UniverseTally const& tally)
{
    snapshot.true_advancing = tally.advancing;
    snapshot.true_declining = tally.declining;
    snapshot.true_unchanged = tally.unchanged;
    snapshot.true_advancing_pct = tally.advancing_share;
    snapshot.spx_advancing_pct = tally.spx_advancing_share;
    snapshot.ndx_advancing_pct = tally.ndx_advancing_share;
    snapshot.pct_above_open = tally.above_open_share;
    snapshot.pct_above_prior_close = tally.above_prior_close_share;
    snapshot.up_volume_pct = tally.up_volume_share;
    snapshot.down_volume_pct = tally.down_volume_share;
    snapshot.sector_breadth = tally.sector_breadth;
}

}

// Fixed result for a run without breadth: High caution, Low confidence, no true breadth and zero
// coverage.
BreadthSnapshot unavailable_breadth_snapshot(Date trade_date, std::string reason)
{
    BreadthSnapshot snapshot;
    snapshot.trade_date = trade_date;
    snapshot.category = "UNAVAILABLE";
    snapshot.market_health_regime = "Unknown";
    snapshot.breadth_source_label = "PROXY (ETF layers)";
    // The warning copies reason before it is moved into error; swapping these two lines would
    // leave the warning holding a moved-from string.
    snapshot.breadth_warning = reason;
    snapshot.error = std::move(reason);
    snapshot.trading_note = "Breadth data unavailable. Use caution.";
    snapshot.breadth_caution_level = "High";
    snapshot.breadth_warning_tags = { "PREMARKET_FADE_RISK_ELEVATED" };
    snapshot.breadth_source = "unavailable";
    snapshot.breadth_confidence = "Low";
    snapshot.true_breadth_available = false;
    snapshot.constituent_coverage_pct = 0.0;
    return snapshot;
}

BreadthSnapshot assess_breadth(Date trade_date, ProxyMarketHealth const& proxy, ConstituentBreadth const& constituents,
    std::string_view source_name, std::vector<std::string> const& extra_notes)
{
    // All three layers are needed for the composite. Without any one of them, the proxy's error,
    // or a generic text, becomes the unavailable snapshot's reason.
    if (!proxy.index_layer || !proxy.sector_layer || !proxy.watchlist_layer)
        return unavailable_breadth_snapshot(trade_date, proxy.error.value_or("Breadth data unavailable"));
    BreadthLayer const& index = *proxy.index_layer;
    BreadthLayer const& sector = *proxy.sector_layer;
    BreadthLayer const& watchlist = *proxy.watchlist_layer;

    BreadthSnapshot s;
    s.trade_date = trade_date;

    double const composite = round_to(INDEX_WEIGHT * share_or_nan(index) + SECTOR_WEIGHT * share_or_nan(sector)
            + WATCHLIST_WEIGHT * share_or_nan(watchlist),
        3);
    Category const category = category_of(composite);
    s.category = category.name;
    s.risk_score = category.risk;
    s.composite_health_score = composite;

    std::int64_t const advancers = index.advancers + sector.advancers + watchlist.advancers;
    std::int64_t const decliners = index.decliners + sector.decliners + watchlist.decliners;
    std::int64_t const unchanged = index.unchanged + sector.unchanged + watchlist.unchanged;
    s.advancers = advancers;
    s.decliners = decliners;
    s.unchanged = unchanged;
    s.total = advancers + decliners + unchanged;
    // With 30 advancers and 10 decliners the ratio is 0.75. Unchanged names are left out, and with
    // no advancers or decliners the ratio is the neutral 0.5.
    s.breadth_ratio = advancers + decliners > 0
        ? round_to(static_cast<double>(advancers) / static_cast<double>(advancers + decliners), 3)
        : 0.5;

    // Strongest and weakest groups are ranked from the sector layer's detail only.
    RankedNames groups = rank_named_values(sector.detail);
    s.strongest_groups = std::move(groups.strongest);
    s.weakest_groups = std::move(groups.weakest);

    // True breadth needs both an available constituent result and at least 80% coverage. An
    // available result at 70% is degraded to proxy-only with Low confidence, while an unavailable
    // one gets Unknown.
    bool const use_true = constituents.available && constituents.coverage_pct >= MIN_CONSTITUENT_COVERAGE;
    s.true_breadth_available = use_true;
    if (use_true) {
        s.breadth_source = "constituent+proxy";
        s.breadth_confidence = constituents.coverage_pct >= HIGH_CONFIDENCE_COVERAGE ? "High" : "Medium";
        s.breadth_source_label
            = fmt::format("{}, {}/{} names + proxy layers", source_name, constituents.covered, constituents.expected);
    } else {
        s.breadth_source = "proxy_only";
        s.breadth_confidence = constituents.available ? "Low" : "Unknown";
        s.breadth_source_label = "PROXY (ETF layers — not true A/D)";
    }

    // The warning keeps this order: proxy notes, then either the constituent notes or the degrade
    // note, then the caller's extra notes, joined with " | ". In the degraded case the
    // constituents' own notes are dropped.
    std::vector<std::string> notes = proxy.notes;
    if (use_true) {
        notes.insert(notes.end(), constituents.notes.begin(), constituents.notes.end());
    } else if (constituents.available) {
        notes.push_back(fmt::format("Constituent coverage {}% < {}% — degraded to proxy-only.",
            fixed_text(constituents.coverage_pct, 0), fixed_text(MIN_CONSTITUENT_COVERAGE, 0)));
    } else {
        notes.insert(notes.end(), constituents.notes.begin(), constituents.notes.end());
        notes.emplace_back("True constituent breadth unavailable — proxy market health only.");
    }
    notes.insert(notes.end(), extra_notes.begin(), extra_notes.end());
    s.breadth_warning = fmt::format("{}", fmt::join(notes, " | "));

    std::string const tail = use_true
        ? fmt::format("; TRUE constituent breadth: {} of {} SPX∪NDX names", constituents.covered, constituents.expected)
        : std::string("; TRUE constituent breadth unavailable this run");
    // The layer counts come from the proxy member lists, not from the layers' advancer counts.
    s.note = fmt::format("Market health — proxy layers: {} index ETFs, {} sector ETFs, {} watchlist names{}.",
        INDEX_PROXY_MEMBERS.size(), SECTOR_PROXY_MEMBERS.size(), WATCHLIST_PROXY_MEMBERS.size(), tail);

    s.market_health_regime = proxy.regime;
    s.trading_note = proxy.regime_note;
    s.breadth_caution_level = proxy.caution_level;
    s.breadth_warning_tags = proxy.warning_tags;
    s.index_layer = index;
    s.sector_layer = sector;
    s.watchlist_layer = watchlist;
    s.index_advancing_pct = index.advancing_pct;
    s.sector_advancing_pct = sector.advancing_pct;
    s.watchlist_advancing_pct = watchlist.advancing_pct;
    s.index_detail = index.detail;
    s.sector_detail = sector.detail;
    s.mega_cap_detail = watchlist.detail;

    // Coverage and source are recorded even for proxy-only runs. The timestamp and tally are
    // copied only when true breadth is used; otherwise the true_* fields keep their defaults.
    s.constituent_coverage_pct = constituents.coverage_pct;
    s.constituent_source = constituents.source;
    if (use_true) {
        s.constituent_timestamp = constituents.timestamp;
        if (constituents.tally)
            copy_tally(s, *constituents.tally);
    }
    return s;
}

}
