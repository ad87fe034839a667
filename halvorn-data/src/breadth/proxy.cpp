#include <halvorn/data/breadth/proxy.h>

#include <halvorn/core/numbers.h>

#include <algorithm>
#include <cmath>

namespace halvorn {

namespace {

constexpr double ADVANCE_ABOVE = 0.05;
constexpr double DECLINE_BELOW = -0.05;
constexpr double MIN_LAYER_COVERAGE = 0.8;

std::string layer_label(double share)
{
    if (share >= 0.7)
        return "strong";
    if (share >= 0.55)
        return "healthy";
    if (share >= 0.45)
        return "mixed";
    if (share >= 0.3)
        return "weak";
    return "very weak";
}

}

std::vector<std::string> proxy_universe()
{
    std::vector<std::string> universe;
    auto add = [&universe](auto const& list) {
        for (std::string_view symbol : list) {
            if (std::find(universe.begin(), universe.end(), symbol) == universe.end())
                universe.emplace_back(symbol);
        }
    };
    add(INDEX_PROXY_MEMBERS);
    add(SECTOR_PROXY_MEMBERS);
    add(WATCHLIST_PROXY_MEMBERS);
    return universe;
}

RankedNames rank_named_values(std::vector<NamedValue> values)
{
    stable_sort_named_values_desc(values);
    RankedNames ranked;
    std::size_t const n = values.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 3); ++i)
        ranked.strongest.push_back(values[i].first);
    // Only names past the first three, so no name is in both lists.
    std::size_t const weak_count = n > 3 ? std::min<std::size_t>(n - 3, 3) : 0;
    for (std::size_t i = 0; i < weak_count; ++i)
        ranked.weakest.push_back(values[n - 1 - i].first);
    return ranked;
}

BreadthLayer build_breadth_layer(std::span<std::string_view const> members, ProxyMoveMap const& moves)
{
    BreadthLayer layer;
    double change_sum = 0.0;
    for (std::string_view symbol : members) {
        auto found = moves.find(symbol);
        if (found == moves.end())
            continue;
        double const change = found->second.day_change_pct;
        layer.detail.emplace_back(std::string(symbol), change);
        change_sum += change;
        if (change > ADVANCE_ABOVE)
            ++layer.advancers;
        else if (change < DECLINE_BELOW)
            ++layer.decliners;
        else
            ++layer.unchanged;
    }
    layer.total_tracked = layer.advancers + layer.decliners + layer.unchanged;
    layer.expected_count = static_cast<std::int64_t>(members.size());
    layer.avg_pct_change
        = layer.detail.empty() ? 0.0 : round_to(change_sum / static_cast<double>(layer.detail.size()), 3);

    RankedNames ranked = rank_named_values(layer.detail);
    layer.strongest = std::move(ranked.strongest);
    layer.weakest = std::move(ranked.weakest);

    double const raw_coverage = layer.expected_count == 0
        ? std::nan("")
        : static_cast<double>(layer.total_tracked) / static_cast<double>(layer.expected_count);
    layer.coverage = round_to(raw_coverage, 3);

    std::int64_t const decisive = layer.advancers + layer.decliners;
    // A NaN coverage (an empty member list) fails the test as well.
    if (decisive == 0 || !(raw_coverage >= MIN_LAYER_COVERAGE)) {
        layer.available = false;
        layer.label = "unknown";
        return layer;
    }
    double const share = static_cast<double>(layer.advancers) / static_cast<double>(decisive);
    layer.available = true;
    layer.advancing_pct = round_to(share, 3);
    layer.label = layer_label(share);
    return layer;
}

ProxyMarketHealth proxy_market_health(std::string message)
{
    ProxyMarketHealth health;
    health.notes = { message };
    health.regime = "Unknown";
    health.regime_note = "Proxy market health unavailable. Use caution.";
    health.caution_level = "Unknown";
    health.error = std::move(message);
    health.mode = "proxy";
    health.available = false;
    health.stale = false;
    return health;
}

}
