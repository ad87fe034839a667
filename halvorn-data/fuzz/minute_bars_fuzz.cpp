// Any bytes as a chart or price-history answer: the direct readers must never crash and must
// read exactly what the JSON document readers read, bars or error.

#include <halvorn/data/bars/minute_bars.h>
#include <halvorn/data/yahoo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace halvorn;

bool same(DataResult<std::vector<Bar>> const& a, DataResult<std::vector<Bar>> const& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return a.error() == b.error();
    if (a->size() != b->size())
        return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        auto const& x = (*a)[i];
        auto const& y = (*b)[i];
        if (x.time != y.time || std::memcmp(&x.open, &y.open, sizeof(double) * 5) != 0)
            return false;
    }
    return true;
}

DataResult<std::vector<Bar>> yahoo_by_document(std::string_view body)
{
    auto const document = TRY(parse_chart_json(body));
    if (auto error = chart_document_error(document))
        return fail(std::move(*error));
    return yahoo_minute_bars_from_chart(document);
}

DataResult<std::vector<Bar>> schwab_by_document(std::string_view body)
{
    auto const document = TRY(parse_chart_json(body));
    return schwab_bars_from_price_history(document);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const body(reinterpret_cast<char const*>(data), size);
    if (!same(read_yahoo_minute_bars(body), yahoo_by_document(body)))
        std::abort();
    if (!same(read_schwab_price_history(body), schwab_by_document(body)))
        std::abort();
    return 0;
}
