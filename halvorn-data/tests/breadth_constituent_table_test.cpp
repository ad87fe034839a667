// The member tables of the encyclopedia pages: the byte scanner, cell texts, and the choice of
// table and columns per index.

#include <halvorn/data/breadth/constituent.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace halvorn;

namespace {

// A table in the pages' shape: a header row of <th> cells, body rows of <td> cells.
std::string table_html(std::vector<std::string> const& header, std::vector<std::vector<std::string>> const& rows)
{
    // The header row opens on the same line as tbody. Each cell ends with a newline before its
    // closing tag, as on the pages, so cell texts must be trimmed.
    std::string html = "<table class=\"wikitable sortable\">\n<tbody><tr>";
    for (auto const& cell : header)
        html += "<th>" + cell + "\n</th>";
    html += "</tr>\n";
    for (auto const& row : rows) {
        html += "<tr>";
        for (auto const& cell : row)
            html += "<td>" + cell + "\n</td>";
        html += "</tr>\n";
    }
    return html + "</tbody></table>\n";
}

// `count` distinct members "S0".."S<count-1>" with a sector cell.
std::vector<std::vector<std::string>> member_rows(std::size_t count, std::string const& prefix = "S")
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({ fmt::format("<a href=\"/x\">{}{}</a>", prefix, i), "Company", " Industrials " });
    return rows;
}

std::vector<std::string> symbols_of(std::vector<ConstituentRow> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.symbol);
    return out;
}

}

TEST(ConstituentCellText, FootnotesTagsEntitiesAndWhiteSpaceInTheirOrder)
{
    struct Case {
        std::string markup;
        std::string text;
    };
    // Footnote sup elements go first, including unclosed ones. Tags then become blanks that
    // collapse and are trimmed. Entities are decoded after tags, so the twice-escaped "<b>"
    // survives as text. Only the listed entities are decoded. An invalid byte becomes U+FFFD.
    std::vector<Case> const cases = {
        { "MMM<sup id=\"cite\">[1]</sup>", "MMM" },
        { "A<sup>1</sup>B<sup class=\"x\">2</sup>C", "ABC" },
        { "AOS<sup>[3] never closed", "AOS" },
        { "<a href=\"/wiki/Apple_Inc.\" title=\"Apple\">Apple Inc.</a>", "Apple Inc." },
        { "<b>Johnson</b><i>Controls</i>", "Johnson Controls" },
        { "AT&amp;T", "AT&T" },
        { "Procter&nbsp;and&#160;Gamble", "Procter and Gamble" },
        { "note &#91;2&#93;", "note [2]" },
        { "&amp;lt;b&amp;gt;", "<b>" },            // escaped twice, decoded twice
        { "&quot;Q&quot; &#39;s", "\"Q\" 's" },
        { "&eacute;&#x26;", "&eacute;&#x26;" },     // no other entity
        { "a > b", "a b" },                         // a stray ">" is a blank
        { "cut <here", "cut" },                      // a "<" without ">" drops the rest
        { "  Health\xC2\xA0\tCare \n", "Health Care" }, // U+00A0 is white space
        { "bad \xFF byte", "bad \xEF\xBF\xBD byte" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(constituent_cell_text(c.markup), c.text) << c.markup;
}

TEST(ParseConstituentTable, RowsCellsNestingAndMalformedMarkup)
{
    // The inner close tag does not end the outer table, since BBB still lands in it. The " co"
    // after that close belongs to no cell and is dropped. A new cell start ends the open cell
    // without a closing tag, as after AAA.
    std::string const page = "<html><p>intro</p>"
                             "<table><tr><th>Symbol</th><th>Name</th></tr>"
                             "<tr><td>AAA<td>First <table><tr><td>inner</td></tr></table> co</td></tr>"
                             "<tr></tr>" // no cell: dropped
                             "<tr><td>BBB</td><td>Second</table>"
                             "<TABLE><TR><TD>capitals</TD></TR></TABLE>"
                             "<table></table>" // no row: skipped
                             "<table><tr><th>only header</th></tr></table>"
                             "<table><tr><td>left open</td></tr>";
    auto tables = parse_constituent_table(page);
    // Only the first table and the header-only table are returned. Upper-case, empty and unclosed
    // tables are not.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].header, (std::vector<std::string> { "Symbol", "Name" }));
    // The nested table's row start ends the outer row: its cells become rows of the outer table.
    ASSERT_EQ(tables[0].rows.size(), 3u);
    EXPECT_EQ(tables[0].rows[0], (std::vector<std::string> { "AAA", "First" }));
    EXPECT_EQ(tables[0].rows[1], (std::vector<std::string> { "inner" }));
    EXPECT_EQ(tables[0].rows[2], (std::vector<std::string> { "BBB", "Second" }));
    EXPECT_EQ(tables[1].header, (std::vector<std::string> { "only header" }));
    EXPECT_TRUE(tables[1].rows.empty());

    EXPECT_TRUE(parse_constituent_table("<TABLE><TR><TH>Symbol</TH></TR></TABLE>").empty());
    EXPECT_TRUE(parse_constituent_table("no tables here").empty());
}

TEST(ExtractIndexList, SpxTakesTheFirstSymbolTableOnly)
{
    // Blanks around " Symbol " are trimmed before matching. The Rank table has no symbol column
    // and is passed over, but the first table that has one is final.
    std::vector<std::string> const header { " Symbol ", "Security", "GICS Sector" };
    // 399 rows in the first table: absent, though the second would pass.
    std::string const short_first = table_html({ "Rank" }, { { "1" } }) + table_html(header, member_rows(399))
        + table_html(header, member_rows(500));
    EXPECT_FALSE(extract_index_list(short_first, IndexKind::Spx));

    auto rows = member_rows(400);
    // After footnote removal, trimming and upper-casing, rows 10 to 12 repeat S1, S2 and S3. Only
    // the first occurrence stays, so position 10 holds S13, and 400 - 3 = 397.
    rows[10][0] = "S1<sup>[a]</sup>";
    rows[11][0] = " s2 ";
    rows[12][0] = "S3";
    auto list = extract_index_list(table_html(header, rows), IndexKind::Spx);
    ASSERT_TRUE(list);
    // The size check counts the rows before the three repeats are dropped.
    EXPECT_EQ(list->size(), 397u);
    EXPECT_EQ(list->front(), (ConstituentRow { "S0", "Industrials" }));
    EXPECT_EQ(symbols_of(*list)[10], "S13");

    // A longer name is not the column.
    EXPECT_FALSE(extract_index_list(table_html({ "Symbol name", "GICS Sector" }, member_rows(450)), IndexKind::Spx));
    EXPECT_TRUE(extract_index_list(table_html({ "SYMBOL", "GICS Sector" }, member_rows(450)), IndexKind::Spx));
}

TEST(ExtractIndexList, SectorColumnsPerIndex)
{
    std::vector<std::string> const plain_sector { "Symbol", "Company", "Sector" };
    auto rows = member_rows(100);
    rows[1] = { "S1" }; // too short for the sector column
    std::string const page = table_html(plain_sector, rows);
    // NDX ignores a plain "Sector" column, so even the full row reads Unknown.
    auto ndx = extract_index_list(page, IndexKind::Ndx);
    ASSERT_TRUE(ndx);
    EXPECT_EQ((*ndx)[0].sector, "Unknown");
    EXPECT_EQ((*ndx)[1].sector, "Unknown");

    rows = member_rows(420);
    rows[1] = { "S1" };
    auto spx = extract_index_list(table_html(plain_sector, rows), IndexKind::Spx);
    ASSERT_TRUE(spx);
    EXPECT_EQ((*spx)[0].sector, "Industrials");
    // SPX reads the plain column. A row too short for it gets an empty sector, while a table with
    // no sector column gives Unknown.
    EXPECT_EQ((*spx)[1].sector, "");

    // "gics sector" wins over an earlier plain "sector".
    rows = member_rows(420);
    for (auto& row : rows)
        row.push_back("Utilities");
    // Column 3, "GICS Sector", is chosen over column 1, "Sector".
    auto gics = extract_index_list(table_html({ "Symbol", "Sector", "Name", "GICS Sector" }, rows), IndexKind::Spx);
    ASSERT_TRUE(gics);
    EXPECT_EQ((*gics)[0].sector, "Utilities");

    auto none = extract_index_list(table_html({ "Symbol" }, member_rows(420)), IndexKind::Spx);
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)[0].sector, "Unknown");
}

TEST(ExtractIndexList, NdxPassesOverTablesOutsideItsBounds)
{
    std::vector<std::string> const header { "Company", "Ticker", "GICS Sector" };
    auto ndx_rows = [](std::size_t count) {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({ "Company", fmt::format("N{}", i), "Information Technology" });
        return rows;
    };
    // Unlike SPX, NDX skips the 20-row table and goes on to the next table that fits, here the one
    // with 101 rows.
    std::string const page = table_html(header, ndx_rows(20)) + table_html(header, ndx_rows(101));
    auto list = extract_index_list(page, IndexKind::Ndx);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 101u);
    EXPECT_EQ(list->back(), (ConstituentRow { "N100", "Information Technology" }));

    // The accepted NDX sizes run from 81 to 129 rows; 80 and 130 are rejected.
    for (auto [count, accepted] : std::vector<std::pair<std::size_t, bool>> {
             { 80, false }, { 81, true }, { 129, true }, { 130, false } })
        EXPECT_EQ(extract_index_list(table_html(header, ndx_rows(count)), IndexKind::Ndx).has_value(), accepted)
            << count;
    // "ticker" is no SPX symbol column.
    EXPECT_FALSE(extract_index_list(table_html(header, ndx_rows(450)), IndexKind::Spx));
}

TEST(NormalizeSymbol, TrimmedUpperCaseWithDashes)
{
    // The no-break space is trimmed, the dot becomes a dash, ß upper-cases to SS, an inner blank
    // is kept, and all blanks give an empty symbol.
    EXPECT_EQ(normalize_symbol(" brk.b\xC2\xA0"), "BRK-B");
    EXPECT_EQ(normalize_symbol("bf.b"), "BF-B");
    EXPECT_EQ(normalize_symbol("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(normalize_symbol("   "), "");
    EXPECT_EQ(normalize_symbol("a b"), "A B");
}
