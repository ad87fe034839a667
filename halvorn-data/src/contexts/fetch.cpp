#include <halvorn/data/contexts/fetch.h>

#include <fmt/format.h>

namespace halvorn {

DataResult<nlohmann::json> fetch_context_chart(HttpClient const& client, std::string_view symbol,
    std::string_view query, std::string_view origin)
{
    auto response = client.get(fmt::format("{}/v8/finance/chart/{}?{}", origin, symbol, query));
    if (!response)
        return fail(DataError::network(std::move(response).error()));
    if (!response->success())
        return fail(DataError::http(response->status));
    auto document = response->json();
    if (!document)
        return fail(DataError::parse(std::move(document).error()));
    if (auto error = chart_document_error(*document))
        return fail(std::move(*error));
    return std::move(document).value();
}

}
