// Any bytes as a schedule page: the flattening and the row scan must never crash or read past the
// text, and every row they give must be a well-formed confirmed BLS row of the schedule year.

#include <halvorn/data/macros/official.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const page(reinterpret_cast<char const*>(data), size);
    std::string const flat = halvorn::flatten_schedule_page(page);
    for (std::string_view const text : { page, std::string_view(flat) }) {
        for (auto const& row : halvorn::parse_bls_schedule_rows(text, "CPI", 2026)) {
            auto const date = row.value("date", std::string());
            auto const time = row.value("time", std::string());
            if (!date.starts_with("2026-") || date.size() != 10 || time.size() != 5 || time[2] != ':'
                || row.value("confidence", std::string()) != "CONFIRMED" || row.size() != 7)
                std::abort();
            auto const hour = (time[0] - '0') * 10 + (time[1] - '0');
            if (hour < 0 || hour > 23)
                std::abort();
        }
    }
    return 0;
}
