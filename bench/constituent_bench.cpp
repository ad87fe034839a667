// Reading the constituent lists: the S&P member table out of a page the size of the real one, and
// the compiled-in snapshot through the cache reader.

#include <halvorn/data/breadth/constituent.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace halvorn;

// About 1 MB: 503 member rows with links and footnotes, after a long lead of page text.
std::string spx_page()
{
    std::string page = "<html><head><title>List of S&amp;P 500 companies</title></head><body>";
    // The 200,000 filler characters put the member table deep in the page, so each timed call
    // includes getting past the lead before the table starts.
    page += std::string(200'000, 'x');
    page += "<table class=\"wikitable sortable\" id=\"constituents\"><tbody>\n<tr><th>Symbol</th><th>Security</th>"
            "<th>GICS Sector</th><th>GICS Sub-Industry</th><th>Headquarters Location</th><th>Date added</th>"
            "<th>CIK</th><th>Founded</th></tr>\n";
    // Each of the 503 rows gets a symbol from its index, so i = 7 gives "S7", linked as XNYS:S7
    // and named "Company S7 Inc.". Every row also carries a character entity in the sector cell
    // and a footnote inside the founded cell.
    for (int i = 0; i < 503; ++i) {
        std::string const symbol = "S" + std::to_string(i);
        page += "<tr>\n<td><a rel=\"nofollow\" class=\"external text\" href=\"https://www.nyse.com/quote/XNYS:" + symbol
            + "\">" + symbol + "</a>\n</td>\n<td><a href=\"/wiki/Company_" + symbol + "\" title=\"Company\">Company "
            + symbol + " Inc.</a></td>\n<td>Information&#160;Technology</td>\n<td>Application Software</td>\n"
              "<td><a href=\"/wiki/Place\" title=\"Place\">Place, State</a></td>\n<td>1999-01-01</td>\n"
              "<td>0000012345</td>\n<td>1950<sup id=\"cite_ref-1\" class=\"reference\"><a href=\"#cite_note-1\">"
              "&#91;1&#93;</a></sup></td>\n</tr>\n";
    }
    page += "</tbody></table>";
    // The 300,000 trailing characters after the table's close follow it in every call.
    page += std::string(300'000, 'y');
    return page + "</body></html>";
}

void BM_ExtractSpxList(benchmark::State& state)
{
    // The page is built once, outside the timed loop, so only the extraction is measured.
    std::string const page = spx_page();
    for (auto _ : state) {
        auto list = extract_index_list(page, IndexKind::Spx);
        benchmark::DoNotOptimize(list);
    }
    // Throughput counts the whole page, lead and tail included, not just the table's bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_ExtractSpxList)->Unit(benchmark::kMillisecond);

void BM_ParseCompiledSpx(benchmark::State& state)
{
    for (auto _ : state) {
        // The compiled-in snapshot is parsed afresh on every iteration; with no byte or item
        // counter set, only time per call is reported.
        auto rows = parse_constituent_csv(compiled_spx_constituents(), IndexKind::Spx);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ParseCompiledSpx)->Unit(benchmark::kMicrosecond);

}
