/*
 * Joins origin, symbol and query into a chart URL, each inserted as given, and fetches it through
 * fetch_chart_document.
 */
#include <halvorn/data/contexts/fetch.h>

#include <fmt/format.h>

namespace halvorn {

DataResult<nlohmann::json> fetch_context_chart(HttpClient const& client, std::string_view symbol,
    std::string_view query, std::string_view origin)
{
    return fetch_chart_document(client, fmt::format("{}/v8/finance/chart/{}?{}", origin, symbol, query));
}

}
