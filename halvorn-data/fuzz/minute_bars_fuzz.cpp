// Any bytes as a chart or price-history answer: the direct readers must never crash and must
// read exactly what the JSON document readers read, bars or error.

#include <halvorn/data/bars/minute_bars.h>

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

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const body(reinterpret_cast<char const*>(data), size);
    if (!same(read_yahoo_minute_bars(body), read_yahoo_minute_bars_by_document(body)))
        std::abort();
    if (!same(read_schwab_price_history(body), read_schwab_price_history_by_document(body)))
        std::abort();
    return 0;
}
