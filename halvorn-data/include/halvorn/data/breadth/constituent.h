#pragma once

// The constituent universe of true breadth (the SPX and NDX members): the member tables read out
// of the two encyclopedia pages, the cache files in the data folder, the fallbacks, the merge, and
// the tally over one day's moves.

#include <halvorn/data/breadth/records.h>
#include <halvorn/data/http.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// One member of the universe.
struct ConstituentMember {
    std::string symbol;
    std::string sector;
    bool in_spx = false;
    bool in_ndx = false;
};

enum class IndexKind { Spx, Ndx };

// One row of an index list: the symbol in the system's form and the GICS sector as the source
// gives it.
struct ConstituentRow {
    std::string symbol;
    std::string sector;

    bool operator==(ConstituentRow const&) const = default;
};

// --- member tables of a page ------------------------------------------------------------------

// One table of a page: its first row with a cell, and the other rows with a cell.
struct HtmlTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Every outermost table of the page in page order, by plain byte searches for lower-case tags
// (nested tables are read as part of the one around them). Malformed markup yields fewer tables,
// rows or cells, never an error; a table left open ends the scan.
std::vector<HtmlTable> parse_constituent_table(std::string_view page);

// A cell's markup as plain text: footnotes and tags gone, nine entities decoded in a fixed order,
// white space (U+00A0 too) collapsed.
std::string constituent_cell_text(std::string_view markup);

// The member list of one index out of a page, or nothing when no table gives one within the
// index's size bounds (checked before repeated symbols are dropped).
std::optional<std::vector<ConstituentRow>> extract_index_list(std::string_view page, IndexKind kind);

// Trimmed, fully upper-cased, every "." as "-" ("brk.b " -> "BRK-B").
std::string normalize_symbol(std::string_view text);

// --- the universe -----------------------------------------------------------------------------

inline constexpr char WIKIPEDIA_BASE_URL[] = "https://en.wikipedia.org";
inline constexpr char SPX_LIST_PAGE_PATH[] = "/wiki/List_of_S%26P_500_companies";
inline constexpr char NDX_LIST_PAGE_PATH[] = "/wiki/Nasdaq-100";

// Where the lists come from; the defaults are the real ones.
struct ConstituentSources {
    // The folder of the caches and the fallback files; data_dir() when not given.
    std::optional<std::filesystem::path> data_folder;
    std::string page_base_url = WIKIPEDIA_BASE_URL;
};

struct ConstituentUniverse {
    // Ascending by the bytes of the symbol; absent only when neither list could be had.
    std::optional<std::vector<ConstituentMember>> members;
    std::vector<std::string> messages; // in the order they arose
};

// Fresh caches (under 7 days old), else both pages, else the stale caches, the fallback files and
// the compiled-in snapshots, kind by kind (SPX first). Only a downloaded list of a kind without a
// usable fresh cache is written to its cache. Never fails.
ConstituentUniverse load_constituent_universe(ConstituentSources const& sources = {});

// The body of a 2xx answer; nothing on a transport failure, another status or an unreadable body.
std::optional<std::string> fetch_page_text(HttpClient const& client, std::string const& url);

// Modified less than 7 days ago (or in the future); false when the file's time cannot be read.
bool cache_is_fresh(std::filesystem::path const& path);

std::optional<std::vector<ConstituentRow>> read_constituent_csv(std::filesystem::path const& path, IndexKind kind);
// The cache format (optional byte-order mark, header with "symbol" and maybe "sector"), within the
// kind's size bounds after repeated symbols are dropped.
std::optional<std::vector<ConstituentRow>> parse_constituent_csv(std::string_view text, IndexKind kind);
// Byte-order mark, "symbol,sector", CR LF lines, through "<path>.tmp" and a rename. The error's
// text on failure.
ErrorOr<void, std::string> write_constituent_cache(std::vector<ConstituentRow> const& rows,
    std::filesystem::path const& path);

// The compiled-in snapshots in the cache format (no byte-order mark, LF lines).
std::string_view compiled_spx_constituents();
std::string_view compiled_ndx_constituents();

// Counts one day's moves over the members, in one pass: a change above +0.05 % advances, below
// −0.05 % declines, anything else (NaN included) is unchanged; members without a move count
// nowhere. Sector breadth covers SPX members only. Pure; never fails.
UniverseTally tally_universe_breadth(std::vector<ConstituentMember> const& members, DailyMoveMap const& moves);

}
