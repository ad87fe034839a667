// Any bytes as a chart answer: the bar reader, the daily and intraday level readers, the windows
// and the row built from them must never crash, whatever the document's shape.

#include <halvorn/pipeline/premarket/analysis/row.h>
#include <halvorn/pipeline/premarket/fetch/chart.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace halvorn;
    auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    Date const run = date::year(2026) / date::March / 10;
    auto const daily = daily_levels_from_chart(document, run);
    auto bars = bars_from_chart(document);
    if (!bars) {
        (void)describe_data_error(bars.error());
        return 0;
    }
    PriorDayLevels prior = failed_prior_levels();
    if (auto rth = rth_levels_from_bars(*bars, run))
        prior = { rth->pdh, rth->pdl, rth->pdc, "intraday_rth_fallback", "FALLBACK" };
    else if (daily)
        prior = { daily->pdh, daily->pdl, daily->pdc, "daily", "OK" };
    (void)dump_json(build_premarket_row("FUZZ", run, prior, premarket_levels(*bars, run)));
    return 0;
}
