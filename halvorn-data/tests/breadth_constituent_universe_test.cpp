// The constituent universe: caches, the encyclopedia pages (a fake on 127.0.0.1), fallbacks, the
// compiled-in snapshots and the merge.

#include <halvorn/data/atomic_file.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/testkit/fake_server.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
namespace fs = std::filesystem;

namespace {

// Builds count rows named prefix plus index, so make_rows(3, "S", "Energy") gives S0, S1 and S2,
// all in one sector. The names never repeat, so the parser drops none of them as duplicates.
std::vector<ConstituentRow> make_rows(std::size_t count, std::string const& prefix, std::string const& sector)
{
    std::vector<ConstituentRow> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({ fmt::format("{}{}", prefix, i), sector });
    return rows;
}

// Renders rows in the layout the cache writer produces: the three-byte prefix, a "symbol,sector"
// header and CRLF line ends. Cells are not quoted, so it only fits sectors without commas or
// quotes. The tests use it both to seed caches and to compare a rewritten cache byte for byte.
std::string cache_text(std::vector<ConstituentRow> const& rows)
{
    std::string text = "\xEF\xBB\xBFsymbol,sector\r\n";
    for (auto const& row : rows)
        text += row.symbol + "," + row.sector + "\r\n";
    return text;
}

// Builds a minimal table page with the symbol inside a link in the first column and the sector in
// the third. The symbol column's header text is a parameter because the two pages label it
// differently ("Symbol" and "Ticker" in serve_pages).
std::string page_html(std::vector<ConstituentRow> const& rows, std::string const& symbol_header)
{
    std::string html = "<html><body><table class=\"wikitable\"><tbody><tr><th>" + symbol_header
        + "</th><th>Security</th><th>GICS Sector</th></tr>\n";
    for (auto const& row : rows)
        html += "<tr><td><a href=\"/q\">" + row.symbol + "</a></td><td>Co</td><td>" + row.sector + "</td></tr>\n";
    return html + "</tbody></table></body></html>";
}

std::string read_bytes(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

// Binary mode keeps the CRLF endings exactly as given, so the loader reads the same bytes the test
// wrote.
void write_bytes(fs::path const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Moves the file's modification time age into the past; a negative age places it in the future.
void set_age(fs::path const& path, std::chrono::hours age)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Ages are written as multiples of one day; seven of them is the first age that counts as stale.
constexpr auto UNIVERSE_DAY = std::chrono::hours(24);

// Each test gets its own temporary directory and fake page server, so caches and recorded requests
// never carry over. The 420 SPX rows and 90 NDX rows sit inside the row-count bounds checked in
// ParseConstituentCsv: SPX from 400, NDX from 81 to 129.
struct Universe : ::testing::Test {
    testkit::TempDir dir;
    FakeServer wiki;
    fs::path spx_cache = dir.path() / "constituents_spx.csv";
    fs::path ndx_cache = dir.path() / "constituents_ndx.csv";
    std::vector<ConstituentRow> spx = make_rows(420, "S", "Industrials");
    std::vector<ConstituentRow> ndx = make_rows(90, "N", "Information Technology");

    // Replacing row 0 of each list keeps the counts at 420 and 90 and creates exactly one shared
    // symbol, which is why a merge gives 420 + 90 - 1.
    Universe()
    {
        // A member of both lists takes its S&P sector.
        spx[0] = { "BOTH", "Financials" };
        ndx[0] = { "BOTH", "Health Care" };
    }

    // The loader reads and writes its caches in the temporary directory and fetches both pages
    // from the fake server.
    ConstituentSources sources() const { return { dir.path(), wiki.base_url() }; }

    void serve_pages(std::vector<ConstituentRow> const& spx_rows, std::vector<ConstituentRow> const& ndx_rows)
    {
        // The route is registered with a literal '&'; the recorded raw target shows that the
        // client sends it percent-encoded as %26.
        wiki.on("GET", "/wiki/List_of_S&P_500_companies", FakeResponse::text(page_html(spx_rows, "Symbol"), 200, "text/html"));
        wiki.on("GET", "/wiki/Nasdaq-100", FakeResponse::text(page_html(ndx_rows, "Ticker"), 200, "text/html"));
    }
};

// Indexes the merged members by symbol. operator[] on this map inserts a default member for an
// absent symbol, so absence has to be tested with contains.
std::map<std::string, ConstituentMember> by_symbol(ConstituentUniverse const& universe)
{
    std::map<std::string, ConstituentMember> out;
    for (auto const& member : *universe.members)
        out[member.symbol] = member;
    return out;
}

}

// A cache six days old and one dated two days ahead both count as fresh, so nothing is fetched and
// no message is raised. The merge gives 420 + 90 - 1 = 509 members sorted by symbol, and BOTH is
// flagged in both lists.
TEST_F(Universe, FreshCachesAreReadWithoutAnyRequest)
{
    write_bytes(spx_cache, cache_text(spx));
    write_bytes(ndx_cache, cache_text(ndx));
    // Six days is under the limit; the next test shows that seven days is already stale.
    set_age(spx_cache, 6 * UNIVERSE_DAY);
    set_age(ndx_cache, -2 * UNIVERSE_DAY); // modified "in the future": fresh too

    auto universe = load_constituent_universe(sources());
    EXPECT_EQ(wiki.request_count(), 0u);
    EXPECT_TRUE(universe.messages.empty());
    ASSERT_TRUE(universe.members);
    EXPECT_EQ(universe.members->size(), 420u + 90u - 1u);
    EXPECT_TRUE(std::is_sorted(universe.members->begin(), universe.members->end(),
        [](auto const& a, auto const& b) { return a.symbol < b.symbol; }));
    auto members = by_symbol(universe);
    EXPECT_EQ(members["BOTH"].sector, "Financials");
    EXPECT_TRUE(members["BOTH"].in_spx && members["BOTH"].in_ndx);
    EXPECT_TRUE(members["S5"].in_spx && !members["S5"].in_ndx);
    EXPECT_TRUE(!members["N5"].in_spx && members["N5"].in_ndx);
    EXPECT_EQ(members["N5"].sector, "Information Technology");
}

// An age of exactly seven days counts as stale. Both pages are fetched, SPX first, and each cache
// is replaced by that page's parsed rows in the cache layout.
TEST_F(Universe, CachesSevenDaysOldAreRefreshedFromThePages)
{
    write_bytes(spx_cache, cache_text(spx));
    write_bytes(ndx_cache, cache_text(ndx));
    set_age(spx_cache, 7 * UNIVERSE_DAY);
    set_age(ndx_cache, 7 * UNIVERSE_DAY);
    auto fresh_spx = make_rows(410, "P", "Energy");
    auto fresh_ndx = make_rows(100, "Q", "Utilities");
    serve_pages(fresh_spx, fresh_ndx);

    auto universe = load_constituent_universe(sources());
    auto requests = wiki.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/wiki/List_of_S%26P_500_companies");
    EXPECT_EQ(requests[1].target, "/wiki/Nasdaq-100");
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0");
    EXPECT_TRUE(universe.messages.empty());
    // The 410 P rows and 100 Q rows share no symbol, so the merge keeps all 510.
    EXPECT_EQ(universe.members->size(), 510u);
    EXPECT_EQ(read_bytes(spx_cache), cache_text(fresh_spx));
    EXPECT_EQ(read_bytes(ndx_cache), cache_text(fresh_ndx));
    // The atomic writer leaves no temporary file beside the cache after a successful replace.
    EXPECT_TRUE(temp_files_of(default_temp_path(spx_cache)).empty());
}

// The SPX cache is fresh and the NDX cache is absent, so only the NDX cache gets created. The SPX
// cache keeps both its bytes and its modification time.
TEST_F(Universe, OnlyTheMissingCacheIsWritten)
{
    write_bytes(spx_cache, cache_text(spx));
    set_age(spx_cache, 1 * UNIVERSE_DAY);
    auto const spx_before = fs::last_write_time(spx_cache);
    auto page_spx = make_rows(430, "P", "Energy");
    serve_pages(page_spx, ndx);

    auto universe = load_constituent_universe(sources());
    // Both pages are read, the S&P one is discarded.
    EXPECT_EQ(wiki.request_count(), 2u);
    EXPECT_EQ(fs::last_write_time(spx_cache), spx_before);
    EXPECT_EQ(read_bytes(spx_cache), cache_text(spx));
    // The NDX page served the fixture's own rows, so the written cache equals cache_text(ndx)
    // exactly.
    EXPECT_EQ(read_bytes(ndx_cache), cache_text(ndx));
    auto members = by_symbol(universe);
    // S419 is the last row of the SPX cache and P0 the first row of the discarded page, so these
    // two checks show which source won.
    EXPECT_TRUE(members.contains("S419"));
    EXPECT_FALSE(members.contains("P0"));
    EXPECT_TRUE(universe.messages.empty());
}

// Every request answers 503, so the chain is walked: stale cache, then the committed fallback
// file, then the compiled-in list. A list that comes from neither a fresh cache nor a successful
// refresh adds one message, SPX before NDX.
TEST_F(Universe, FailedRefreshFallsBackStaleThenFallbackThenCompiledIn)
{
    wiki.otherwise([](auto const&) { return FakeResponse::text("busy", 503); });

    // Both stale: two messages, SPX first.
    write_bytes(spx_cache, cache_text(spx));
    write_bytes(ndx_cache, cache_text(ndx));
    set_age(spx_cache, 10 * UNIVERSE_DAY);
    set_age(ndx_cache, 30 * UNIVERSE_DAY);
    auto stale = load_constituent_universe(sources());
    EXPECT_EQ(stale.messages, (std::vector<std::string> {
                                  "SPX constituents: Wikipedia refresh failed — using stale cache.",
                                  "NDX constituents: Wikipedia refresh failed — using stale cache.",
                              }));
    // Stale caches still merge normally: 420 + 90 - 1 = 509.
    EXPECT_EQ(stale.members->size(), 509u);

    // A fresh S&P cache of 399 names is rejected fresh and stale; the fallback file answers. The
    // Nasdaq list has neither cache nor fallback file: the compiled-in snapshot answers.
    write_bytes(spx_cache, cache_text(make_rows(399, "S", "Industrials")));
    fs::remove(ndx_cache);
    // The fallback file holds exactly 400 rows, the SPX minimum, so it is accepted where the
    // 399-row cache was not. The fallback file and the compiled-in list produce the same message
    // text.
    write_bytes(dir.path() / "constituents_fallback_spx.csv", cache_text(make_rows(400, "F", "Materials")));
    auto fallback = load_constituent_universe(sources());
    EXPECT_EQ(fallback.messages, (std::vector<std::string> {
                                     "SPX constituents: using committed fallback snapshot.",
                                     "NDX constituents: using committed fallback snapshot.",
                                 }));
    auto members = by_symbol(fallback);
    EXPECT_TRUE(members.contains("F399"));
    EXPECT_FALSE(members.contains("S0"));
    // The NDX list here came from the compiled-in snapshot, and no SPX source used in this step
    // contains this symbol.
    EXPECT_EQ(members["CEG"].sector, "Utilities");
    EXPECT_TRUE(members["CEG"].in_ndx && !members["CEG"].in_spx);
    // The compiled-in snapshot is used as it is; the missing NDX cache is not recreated from it.
    EXPECT_FALSE(fs::exists(ndx_cache));
}

// For each odd entry kind and each index, the odd entry is placed at both the cache path and the
// fallback path while the other index's cache is fresh. Only the odd index then falls through, all
// the way to the compiled-in list, and exactly one message results.
TEST_F(Universe, AFolderOrFifoInPlaceOfACacheIsNoCache)
{
    wiki.otherwise([](auto const&) { return FakeResponse::text("busy", 503); });
    struct Case {
        fs::path odd;
        IndexKind kind;
        fs::path other; // the other kind's cache, fresh
        std::vector<ConstituentRow> other_rows;
        std::string fallback;
        std::string message;
    };
    Case const cases[] = {
        { spx_cache, IndexKind::Spx, ndx_cache, ndx, "constituents_fallback_spx.csv",
            "SPX constituents: using committed fallback snapshot." },
        { ndx_cache, IndexKind::Ndx, spx_cache, spx, "constituents_fallback_ndx.csv",
            "NDX constituents: using committed fallback snapshot." },
    };
    for (auto const kind : testkit::ODD_FILES) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(testkit::odd_file_name(kind)) + " at " + c.odd.filename().string());
            // The other index's cache is rewritten on every pass, so it is fresh whatever the
            // previous pass left at that path.
            write_bytes(c.other, cache_text(c.other_rows));
            // The fallback file too: only the compiled-in list is left.
            testkit::place_odd_file(c.odd, kind);
            testkit::place_odd_file(dir.path() / c.fallback, kind);
            // Neither the freshness check nor the reader treats the odd entry as a cache.
            EXPECT_FALSE(cache_is_fresh(c.odd));
            EXPECT_FALSE(read_constituent_csv(c.odd, c.kind));
            auto const universe = load_constituent_universe(sources());
            EXPECT_EQ(universe.messages, std::vector<std::string> { c.message });
            EXPECT_TRUE(universe.members);
            // remove_all also deletes a directory together with anything inside it, so the next
            // pass starts from empty paths.
            fs::remove_all(c.odd);
            fs::remove_all(dir.path() / c.fallback);
        }
    }
}

TEST_F(Universe, TheCompiledInListsWhenNothingElseAnswers)
{
    // The directory does not exist and nothing listens on port 1 of the loopback address, so only
    // the compiled-in lists remain.
    auto universe = load_constituent_universe({ dir.path() / "nothing here", "http://127.0.0.1:1" });
    EXPECT_EQ(universe.messages, (std::vector<std::string> {
                                     "SPX constituents: using committed fallback snapshot.",
                                     "NDX constituents: using committed fallback snapshot.",
                                 }));
    auto members = by_symbol(universe);
    auto both = std::count_if(members.begin(), members.end(), [](auto const& m) { return m.second.in_spx && m.second.in_ndx; });
    // The compiled-in lists hold 486 and 101 rows (see CompiledConstituents). Each symbol found in
    // both is counted once.
    EXPECT_EQ(members.size(), 486u + 101u - static_cast<std::size_t>(both));
    EXPECT_GT(both, 70);
    EXPECT_EQ(members["BRK-B"].sector, "Financials");
    EXPECT_TRUE(members["ASML"].in_ndx && !members["ASML"].in_spx);
    // Nothing was written anywhere.
    EXPECT_FALSE(fs::exists(dir.path() / "nothing here"));
}

// The lambda builds a CSV from the header line, the given body lines and then filler rows X0, X1
// and so on with CRLF endings. With symbol_last set, the symbol is the third of three fields
// instead of the first.
TEST(ParseConstituentCsv, HeaderFieldsAndBounds)
{
    auto lines = [](std::string header, std::vector<std::string> const& body, std::size_t filler,
                     bool symbol_last = false) {
        std::string text = header + "\n";
        for (auto const& line : body)
            text += line + "\n";
        for (std::size_t i = 0; i < filler; ++i)
            text += symbol_last ? fmt::format("Energy,Co,X{}\r\n", i) : fmt::format("X{},Energy\r\n", i);
        return text;
    };
    // Blank and whitespace-only lines before the header are skipped, and the header's columns are
    // found by name, here with symbol last. "abc.d " is trimmed, upper-cased and has its dot
    // turned into a dash, giving ABC-D.
    auto ndx = parse_constituent_csv(
        lines("\r\n  \nsector,name,symbol", { "Health Care,Co,abc.d ", "\"Real, \"\"Estate\"\"\",Co", "Utilities" }, 90, true),
        IndexKind::Ndx);
    ASSERT_TRUE(ndx);
    EXPECT_EQ((*ndx)[0], (ConstituentRow { "ABC-D", "Health Care" }));
    EXPECT_EQ((*ndx)[1], (ConstituentRow { "", "Real, \"Estate\"" })); // too short for the symbol
    EXPECT_EQ((*ndx)[2].symbol, "X0"); // a second empty symbol is a repeat
    // The three-byte prefix before the header is stripped. With no sector column every row gets
    // "Unknown", and the extra "Energy" field is ignored.
    auto no_sector = parse_constituent_csv(lines("\xEF\xBB\xBFsymbol", { "zzz,Energy" }, 90), IndexKind::Ndx);
    ASSERT_TRUE(no_sector);
    EXPECT_EQ((*no_sector)[0], (ConstituentRow { "ZZZ", "Unknown" }));
    auto short_line = parse_constituent_csv(lines("symbol,sector", { "SHORT" }, 90), IndexKind::Ndx);
    // A row without a sector field also gets "Unknown" instead of being dropped.
    EXPECT_EQ((*short_line)[0], (ConstituentRow { "SHORT", "Unknown" }));

    // Header names must match exactly. Capitalised names or a leading space reject the text even
    // though 100 rows are inside the NDX bounds, and empty text is rejected too.
    EXPECT_FALSE(parse_constituent_csv(lines("Symbol,Sector", {}, 100), IndexKind::Ndx));
    EXPECT_FALSE(parse_constituent_csv(lines(" symbol,sector", {}, 100), IndexKind::Ndx));
    EXPECT_FALSE(parse_constituent_csv("", IndexKind::Ndx));
    struct Bound {
        IndexKind kind;
        std::size_t rows;
        bool accepted;
    };
    // Accepted row counts are 400 and up for SPX (2000 still passes) and 81 through 129 for NDX.
    for (auto const& b : std::vector<Bound> { { IndexKind::Spx, 399, false }, { IndexKind::Spx, 400, true },
             { IndexKind::Spx, 2000, true }, { IndexKind::Ndx, 80, false }, { IndexKind::Ndx, 81, true },
             { IndexKind::Ndx, 129, true }, { IndexKind::Ndx, 130, false } })
        EXPECT_EQ(parse_constituent_csv(lines("symbol,sector", {}, b.rows), b.kind).has_value(), b.accepted) << b.rows;
    // Repeats are dropped before the size is checked.
    EXPECT_FALSE(parse_constituent_csv(lines("symbol,sector", { "X0,Energy", "x1,Energy" }, 80), IndexKind::Ndx));
}

TEST(WriteConstituentCache, BytesRoundTripAndAFailedWriteKeepsTheOldFile)
{
    testkit::TempDir dir;
    auto rows = make_rows(85, "N", "Industrials");
    rows[1].sector = "Real, \"Estate\"";
    // The parent folders do not exist yet; the writer creates them.
    auto const path = dir.path() / "sub" / "folder" / "constituents_ndx.csv";
    ASSERT_TRUE(write_constituent_cache(rows, path));
    std::string const bytes = read_bytes(path);
    // The sector holding a comma and quotes is written quoted, with its inner quotes doubled;
    // every other cell stays bare.
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBFsymbol,sector\r\nN0,Industrials\r\nN1,\"Real, \"\"Estate\"\"\"\r\n"
                                  "N2,Industrials\r\n"));
    auto back = read_constituent_csv(path, IndexKind::Ndx);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[1], rows[1]);
    EXPECT_EQ(back->size(), 85u);

    // A full disk: the error comes back, the old file stays.
    fs::path const full = dir.path() / "full";
    fs::create_directory(full);
    // Mounts a 64 KiB file system at the folder; where that cannot be done, the test is skipped
    // with the reason.
    testkit::SmallFileSystem disk(full, 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // The first write fits. After the disk is filled, the second write fails with a non-empty
    // error. The earlier file then still matches bytes, because both first writes used the same
    // rows.
    ASSERT_TRUE(write_constituent_cache(rows, full / "constituents_ndx.csv"));
    disk.fill_to_the_brim();
    auto blocked = write_constituent_cache(make_rows(90, "Z", "Energy"), full / "constituents_ndx.csv");
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().empty());
    EXPECT_EQ(read_bytes(full / "constituents_ndx.csv"), bytes);
}

TEST(CompiledConstituents, EachSnapshotPassesItsOwnReader)
{
    struct Expected {
        std::string_view text;
        IndexKind kind;
        std::size_t rows;
        std::vector<std::string> first;
        std::string last;
        std::vector<std::pair<std::string, std::size_t>> sectors; // in order of first appearance
    };
    std::vector<Expected> const snapshots = {
        { compiled_spx_constituents(), IndexKind::Spx, 486,
            { "AAPL,Information Technology", "MSFT,Information Technology", "NVDA,Information Technology",
                "AVGO,Information Technology", "ORCL,Information Technology" },
            "PNW,Utilities",
            { { "Information Technology", 67 }, { "Communication Services", 22 }, { "Consumer Discretionary", 46 },
                { "Consumer Staples", 35 }, { "Energy", 21 }, { "Financials", 69 }, { "Health Care", 60 },
                { "Industrials", 76 }, { "Materials", 28 }, { "Real Estate", 32 }, { "Utilities", 30 } } },
        { compiled_ndx_constituents(), IndexKind::Ndx, 101,
            { "AAPL,Information Technology", "MSFT,Information Technology", "NVDA,Information Technology",
                "AVGO,Information Technology", "AMZN,Consumer Discretionary", "META,Communication Services" },
            "CEG,Utilities", {} },
    };
    std::map<std::string, std::size_t> const ndx_sectors = { { "Information Technology", 43 },
        { "Consumer Discretionary", 12 }, { "Health Care", 12 }, { "Industrials", 11 }, { "Communication Services", 10 },
        { "Consumer Staples", 6 }, { "Utilities", 4 }, { "Financials", 1 }, { "Real Estate", 1 }, { "Materials", 1 } };

    for (auto const& s : snapshots) {
        // Compiled-in snapshots have a plain header without the three-byte prefix and use LF
        // endings only.
        EXPECT_TRUE(s.text.starts_with("symbol,sector\n"));
        EXPECT_EQ(s.text.find('\r'), std::string_view::npos);
        auto rows = parse_constituent_csv(s.text, s.kind);
        ASSERT_TRUE(rows);
        // No symbol twice: nothing was dropped on reading.
        EXPECT_EQ(rows->size(), s.rows);
        // One newline per row plus the header's, so the text ends with a newline and has no blank
        // line.
        EXPECT_EQ(static_cast<std::size_t>(std::count(s.text.begin(), s.text.end(), '\n')), s.rows + 1);
        for (std::size_t i = 0; i < s.first.size(); ++i)
            EXPECT_EQ((*rows)[i].symbol + "," + (*rows)[i].sector, s.first[i]);
        EXPECT_EQ(rows->back().symbol + "," + rows->back().sector, s.last);
        std::map<std::string, std::size_t> counts;
        std::vector<std::pair<std::string, std::size_t>> groups;
        for (auto const& row : *rows) {
            // Symbols are already in the normalized dashed form, so normalizing leaves each one
            // unchanged.
            EXPECT_EQ(row.symbol.find('.'), std::string::npos) << row.symbol;
            EXPECT_EQ(normalize_symbol(row.symbol), row.symbol);
            ++counts[row.sector];
            // A new group starts each time the sector changes, so a sector split across two places
            // shows up as two groups and fails the SPX comparison. The SPX counts add up to 486
            // and the NDX counts to 101.
            if (groups.empty() || groups.back().first != row.sector)
                groups.push_back({ row.sector, 0 });
            ++groups.back().second;
        }
        if (s.kind == IndexKind::Spx)
            EXPECT_EQ(groups, s.sectors); // grouped, in this order, with these counts
        else
            EXPECT_EQ(counts, ndx_sectors);
    }
    // Dashed class shares appear as whole lines of the SPX text.
    EXPECT_NE(compiled_spx_constituents().find("\nBRK-B,Financials\n"), std::string_view::npos);
    EXPECT_NE(compiled_spx_constituents().find("\nBF-B,Consumer Staples\n"), std::string_view::npos);
}
