/*
 * Pulls SPX and NDX member lists out of an HTML page by plain string scanning.
 * parse_constituent_table finds each top-level table, splits it into tr rows and td/th cells, and
 * cleans every cell with constituent_cell_text. Nested tables stay inside their parent's text, and
 * the first non-empty row of each table becomes its header. extract_index_list then picks the
 * symbol and sector columns by header name, and rows_of_table turns the remaining rows into
 * deduplicated ConstituentRow values. Tables whose row count is out of bounds for the index kind
 * are rejected.
 */
#include <halvorn/data/breadth/constituent.h>

#include <halvorn/core/text.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace halvorn {

namespace {

constexpr auto npos = std::string_view::npos;

// The nearest of several needles at or after `from`; npos when none follows.
std::size_t find_nearest(std::string_view text, std::size_t from, std::initializer_list<std::string_view> needles)
{
    std::size_t nearest = npos;
    for (auto needle : needles)
        nearest = std::min(nearest, text.find(needle, from));
    return nearest;
}

// Drops every <sup>…</sup> span; an unclosed <sup cuts off the rest of the text. The 6 is the
// length of "</sup>".
void remove_footnotes(std::string& text)
{
    for (;;) {
        auto const open = text.find("<sup");
        if (open == std::string::npos)
            return;
        auto const close = text.find("</sup>", open);
        if (close == std::string::npos) {
            text.resize(open);
            return;
        }
        text.erase(open, close + 6 - open);
    }
}

// A tag is dropped up to its ">", and every ">" stands for a space, so words either side of
// markup stay apart.
std::string remove_tags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '>') {
            in_tag = false;
            out.push_back(' ');
        } else if (c == '<') {
            in_tag = true;
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return out;
}

// "&amp;" first: a page that escaped twice is decoded twice.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> ENTITIES { {
    { "&amp;", "&" },
    { "&nbsp;", " " },
    { "&#160;", " " },
    { "&lt;", "<" },
    { "&gt;", ">" },
    { "&quot;", "\"" },
    { "&#39;", "'" },
    { "&#91;", "[" },
    { "&#93;", "]" },
} };

// A cell runs from the ">" of its td or th tag to the next closing or opening cell tag, or to the
// end of the row, so an unclosed cell still ends where the next one begins.
std::vector<std::string> row_cells(std::string_view row)
{
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
        auto const open = find_nearest(row, at, { "<td", "<th" });
        // A cell tag without its ">" ends the row's cells.
        if (open == npos)
            break;
        auto const gt = row.find('>', open);
        if (gt == npos)
            break;
        auto const start = gt + 1;
        auto end = find_nearest(row, start, { "</td", "</th", "<td", "<th" });
        if (end == npos)
            end = row.size();
        cells.push_back(constituent_cell_text(row.substr(start, end - start)));
        at = end;
    }
    return cells;
}

// A row ends at "</tr" or at the next "<tr", whichever comes first; rows with no cells are
// dropped.
std::vector<std::vector<std::string>> table_rows(std::string_view table)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    for (;;) {
        auto const open = table.find("<tr", at);
        if (open == npos)
            break;
        auto const gt = table.find('>', open);
        if (gt == npos)
            break;
        auto const start = gt + 1;
        auto end = find_nearest(table, start, { "</tr", "<tr" });
        if (end == npos)
            end = table.size();
        auto cells = row_cells(table.substr(start, end - start));
        if (!cells.empty())
            rows.push_back(std::move(cells));
        at = end;
    }
    return rows;
}

// The end of the table that opens at `open` (just past the "</table" that closes it), counting
// nested tables; npos when the page ends first.
std::size_t table_end(std::string_view page, std::size_t open)
{
    // Starts at depth 1, past the 6 bytes of "<table". Each "<table" met before the next close
    // adds a level, each "</table" removes one, and the 7 skips "</table". For
    // "<table><table></table></table>" the result is just past the second "</table".
    std::size_t depth = 1;
    std::size_t at = open + 6;
    while (depth > 0) {
        auto const close = page.find("</table", at);
        if (close == npos)
            return npos;
        auto const nested = page.find("<table", at);
        if (nested < close) {
            ++depth;
            at = nested + 6;
        } else {
            --depth;
            at = close + 7;
        }
    }
    return at;
}

struct IndexRules {
    std::size_t min_rows;
    std::size_t max_rows;
};

// Accepted data-row counts are at least 400 for SPX and 81 to 129 for NDX; within_bounds applies
// the same figures to CSV lists.
IndexRules rules_of(IndexKind kind)
{
    return kind == IndexKind::Spx ? IndexRules { 400, SIZE_MAX } : IndexRules { 81, 129 };
}

// Returns the index of the first header name the predicate accepts.
std::optional<std::size_t> first_column(std::vector<std::string> const& names, auto&& matches)
{
    auto it = std::find_if(names.begin(), names.end(), matches);
    if (it == names.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

// A row count outside the kind's bounds rejects the whole table. A row too short for the symbol
// column yields an empty symbol. With no sector column the sector is "Unknown", while a row too
// short for an existing sector column keeps the default sector. Only the first row for each
// normalized symbol is kept, so "brk.b" and "BRK-B" collapse to one.
std::optional<std::vector<ConstituentRow>> rows_of_table(HtmlTable const& table, std::size_t symbol_column,
    std::optional<std::size_t> sector_column, IndexKind kind)
{
    auto const rules = rules_of(kind);
    if (table.rows.size() < rules.min_rows || table.rows.size() > rules.max_rows)
        return std::nullopt;
    std::vector<ConstituentRow> list;
    list.reserve(table.rows.size());
    std::unordered_set<std::string> seen;
    for (auto const& cells : table.rows) {
        ConstituentRow row;
        row.symbol = normalize_symbol(symbol_column < cells.size() ? std::string_view(cells[symbol_column]) : "");
        if (!sector_column)
            row.sector = "Unknown";
        else if (*sector_column < cells.size())
            row.sector = std::string(trim(cells[*sector_column]));
        if (seen.insert(row.symbol).second)
            list.push_back(std::move(row));
    }
    return list;
}

}

// The order matters. Footnotes go before tags, because remove_tags would leave their text behind.
// Entities are decoded after tags, so an escaped "&lt;" survives as a literal "<". Runs of
// whitespace then collapse to single spaces.
std::string constituent_cell_text(std::string_view markup)
{
    std::string text = valid_utf8(markup);
    remove_footnotes(text);
    text = remove_tags(text);
    for (auto const& [entity, replacement] : ENTITIES)
        replace_all(text, entity, replacement);
    std::string out;
    for (auto word : split_white_space(text)) {
        if (!out.empty())
            out.push_back(' ');
        out.append(word);
    }
    return out;
}

// After each table the scan resumes at its end, so nested tables are never returned on their own.
// A table with no close stops the scan.
std::vector<HtmlTable> parse_constituent_table(std::string_view page)
{
    std::vector<HtmlTable> tables;
    std::size_t at = 0;
    for (;;) {
        auto const open = page.find("<table", at);
        if (open == npos)
            break;
        auto const end = table_end(page, open);
        if (end == npos)
            break;
        auto rows = table_rows(page.substr(open, end - open));
        if (!rows.empty()) {
            HtmlTable table;
            table.header = std::move(rows.front());
            rows.erase(rows.begin());
            table.rows = std::move(rows);
            tables.push_back(std::move(table));
        }
        at = end;
    }
    return tables;
}

std::optional<std::vector<ConstituentRow>> extract_index_list(std::string_view page, IndexKind kind)
{
    for (auto const& table : parse_constituent_table(page)) {
        std::vector<std::string> names;
        names.reserve(table.header.size());
        for (auto const& cell : table.header)
            names.push_back(unicode_lower(trim(cell)));

        // Header names are trimmed and lowercased before matching, and "ticker" is accepted only
        // for NDX.
        auto const symbol_column = first_column(names, [kind](std::string const& name) {
            return name == "symbol" || (kind == IndexKind::Ndx && name == "ticker");
        });
        if (!symbol_column)
            continue;
        // A "gics sector" header is preferred. Only SPX falls back to any header containing
        // "sector", so an NDX table without that column gets "Unknown" sectors.
        auto sector_column = first_column(names, [](std::string const& name) { return name.contains("gics sector"); });
        if (!sector_column && kind == IndexKind::Spx)
            sector_column = first_column(names, [](std::string const& name) { return name.contains("sector"); });

        auto list = rows_of_table(table, *symbol_column, sector_column, kind);
        // The S&P page's first member table is the list; the Nasdaq page has smaller tables first.
        if (list || kind == IndexKind::Spx)
            return list;
    }
    return std::nullopt;
}

// Uppercases after trimming and turns dots into dashes, so " brk.b " becomes "BRK-B".
std::string normalize_symbol(std::string_view text)
{
    std::string symbol = unicode_upper(trim(text));
    std::replace(symbol.begin(), symbol.end(), '.', '-');
    return symbol;
}

}
