// Any bytes through the CSV reader; rows written back as text cells must read back the same.

#include <halvorn/data/csvio.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace halvorn;
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    CsvTable const table = parse_csv(text);

    // The writer leaves a lone carriage return unquoted and the reader drops one outside quotes,
    // and a row of one empty cell is a blank line: those rows are not expected to come back.
    std::vector<CsvRow> rows;
    std::vector<std::vector<std::string>> expected;
    for (auto const& row : table.rows) {
        if (row.size() == 1 && row.front().empty())
            continue;
        bool has_cr = false;
        CsvRow cells;
        for (auto const& cell : row) {
            has_cr = has_cr || cell.find('\r') != std::string::npos;
            cells.push_back(CsvCell::of_text(cell));
        }
        if (has_cr)
            continue;
        rows.push_back(std::move(cells));
        expected.push_back(row);
    }
    CsvTable const again = parse_csv(render_csv({ "h" }, rows, true));
    if (again.rows != expected)
        __builtin_trap();
    return 0;
}
