/*
 * Builds the SPX/NDX member universe and keeps each list as a CSV cache in the data folder. For
 * each kind, load_constituent_universe first tries a cache younger than seven days. If either list
 * is missing, it downloads both list pages, keeps the downloads only for the missing kinds and
 * rewrites their caches. It then falls back to a stale cache, a fallback CSV and finally the
 * compiled snapshot, logging a message at each fallback. Every source passes through
 * parse_constituent_csv or extract_index_list, which reject lists outside the kind's size bounds,
 * and merge_lists joins the two lists into one sorted member vector.
 */
#include <halvorn/data/breadth/constituent.h>

#include <halvorn/core/text.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/file_read.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <unordered_set>

namespace halvorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr auto FRESH_FOR = std::chrono::days(7);
constexpr auto PAGE_TIMEOUT = std::chrono::seconds(15);

// Per-kind file names and page path. KINDS puts SPX at index 0 and NDX at index 1, the argument
// order merge_lists is called with.
struct KindFiles {
    IndexKind kind;
    std::string_view prefix; // of every message about the kind
    std::string_view cache_name;
    std::string_view fallback_name;
    std::string_view page_path;
};

constexpr std::array<KindFiles, 2> KINDS { {
    { IndexKind::Spx, "SPX", "constituents_spx.csv", "constituents_fallback_spx.csv", SPX_LIST_PAGE_PATH },
    { IndexKind::Ndx, "NDX", "constituents_ndx.csv", "constituents_fallback_ndx.csv", NDX_LIST_PAGE_PATH },
} };

std::string_view compiled_snapshot(IndexKind kind)
{
    return kind == IndexKind::Spx ? compiled_spx_constituents() : compiled_ndx_constituents();
}

using RowList = std::optional<std::vector<ConstituentRow>>;

// Splits one CSV line, honouring double quotes with "" as an escaped quote: A,"B, ""C""" gives A
// and B, "C". An empty line gives one empty field, and a quote in the middle of a field switches
// quoting on.
std::vector<std::string> csv_fields(std::string_view line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char const c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back().push_back(c);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"') {
            quoted = true;
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// Uses the same bounds as rows_of_table: SPX needs 400 or more rows, NDX 81 to 129.
bool within_bounds(std::size_t count, IndexKind kind)
{
    if (count == 0)
        return false;
    if (kind == IndexKind::Spx)
        return count >= 400;
    return count >= 81 && count <= 129;
}

// Quotes a sector only when it holds a comma, a quote or a newline, doubling any inner quotes, so
// csv_fields reads it back unchanged.
std::string sector_cell(std::string const& sector)
{
    if (sector.find_first_of(",\"\n") == std::string::npos)
        return sector;
    std::string quoted = "\"";
    for (char c : sector) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// The string_views point into the two row lists, which outlive this call, and each member copies
// them into strings. Members come out in byte order of symbol, and a name in both lists gets both
// flags set.
std::vector<ConstituentMember> merge_lists(RowList const& spx, RowList const& ndx)
{
    static std::vector<ConstituentRow> const none;
    auto const& spx_rows = spx ? *spx : none;
    auto const& ndx_rows = ndx ? *ndx : none;
    std::unordered_set<std::string_view> in_spx;
    std::unordered_set<std::string_view> in_ndx;
    std::map<std::string_view, std::string_view> sectors; // byte order of the symbol
    for (auto const& row : ndx_rows) {
        in_ndx.insert(row.symbol);
        sectors[row.symbol] = row.sector;
    }
    // A symbol in both lists takes its S&P sector.
    for (auto const& row : spx_rows) {
        in_spx.insert(row.symbol);
        sectors[row.symbol] = row.sector;
    }
    std::vector<ConstituentMember> members;
    members.reserve(sectors.size());
    for (auto const& [symbol, sector] : sectors)
        members.push_back({ std::string(symbol), std::string(sector), in_spx.contains(symbol), in_ndx.contains(symbol) });
    return members;
}

}

// Returns nullopt on a failed request, a non-success status or a body that cannot be read as text.
std::optional<std::string> fetch_page_text(HttpClient const& client, std::string const& url)
{
    auto response = client.get(url);
    if (!response || !response->success())
        return std::nullopt;
    auto text = response->text();
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

bool cache_is_fresh(fs::path const& path)
{
    std::error_code error;
    // A folder or FIFO in the cache's place is no cache at all, however new.
    if (!fs::is_regular_file(path, error))
        return false;
    auto const modified = fs::last_write_time(path, error);
    if (error)
        return false;
    // A time in the future counts as fresh.
    return fs::file_time_type::clock::now() - modified < FRESH_FOR;
}

// Returns nullopt when the file cannot be read or its contents fail parse_constituent_csv.
std::optional<std::vector<ConstituentRow>> read_constituent_csv(fs::path const& path, IndexKind kind)
{
    auto const bytes = read_whole_file(path);
    if (!bytes)
        return std::nullopt;
    return parse_constituent_csv(valid_utf8(*bytes), kind);
}

std::optional<std::vector<ConstituentRow>> parse_constituent_csv(std::string_view text, IndexKind kind)
{
    // Skips the BOM that write_constituent_cache puts first, before reading the header.
    if (text.size() > 2 && text.starts_with(BYTE_ORDER_MARK))
        text.remove_prefix(BYTE_ORDER_MARK.size());

    std::optional<std::size_t> symbol_column;
    std::optional<std::size_t> sector_column;
    bool header_read = false;
    std::vector<ConstituentRow> rows;
    std::unordered_set<std::string> seen;
    // The <= lets a last line without a newline be read; after it, at passes the end and the loop
    // stops.
    for (std::size_t at = 0; at <= text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (trim(line).empty())
            continue;
        auto fields = csv_fields(line);
        // The first non-blank line is the header. Its column names must match "symbol" and
        // "sector" exactly, and a file with no symbol column is rejected whole.
        if (!header_read) {
            header_read = true;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (!symbol_column && fields[i] == "symbol")
                    symbol_column = i;
                if (!sector_column && fields[i] == "sector")
                    sector_column = i;
            }
            if (!symbol_column)
                return std::nullopt;
            continue;
        }
        ConstituentRow row;
        row.symbol = normalize_symbol(*symbol_column < fields.size() ? std::string_view(fields[*symbol_column]) : "");
        // A missing sector column, or a row too short for it, gives "Unknown"; the first row for
        // each normalized symbol wins.
        row.sector = sector_column && *sector_column < fields.size() ? std::move(fields[*sector_column]) : "Unknown";
        if (seen.insert(row.symbol).second)
            rows.push_back(std::move(row));
    }
    // A file with too few or too many unique symbols is rejected outright rather than used in
    // part.
    if (!within_bounds(rows.size(), kind))
        return std::nullopt;
    return rows;
}

// Writes the BOM, a symbol,sector header and one CRLF line per row, the layout
// parse_constituent_csv reads back; symbols are written unquoted. Parent folders are created
// first, and the file is replaced through write_file_atomic.
ErrorOr<void, std::string> write_constituent_cache(std::vector<ConstituentRow> const& rows, fs::path const& path)
{
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error)
            return fail(error.message());
    }
    std::string bytes(BYTE_ORDER_MARK);
    bytes += "symbol,sector\r\n";
    for (auto const& row : rows) {
        bytes += row.symbol;
        bytes += ',';
        bytes += sector_cell(row.sector);
        bytes += "\r\n";
    }
    auto written = write_file_atomic(path, bytes);
    if (!written)
        return fail(describe_data_error(written.error()));
    return {};
}

ConstituentUniverse load_constituent_universe(ConstituentSources const& sources)
{
    fs::path const folder = sources.data_folder ? *sources.data_folder : data_dir();
    ConstituentUniverse universe;
    std::array<RowList, 2> lists;

    // First pass: only caches younger than FRESH_FOR are used.
    for (std::size_t k = 0; k < KINDS.size(); ++k) {
        auto const cache = folder / KINDS[k].cache_name;
        if (cache_is_fresh(cache))
            lists[k] = read_constituent_csv(cache, KINDS[k].kind);
    }

    if (!lists[0] || !lists[1]) {
        // Both pages are read whenever one list is missing; they go one after the other.
        std::array<RowList, 2> downloads;
        HttpClientConfig config;
        config.user_agent = "Mozilla/5.0";
        config.timeout = PAGE_TIMEOUT;
        // If no client can be built, every download stays empty and the stale-cache and fallback
        // passes take over.
        if (auto client = build_http_client(std::move(config))) {
            for (std::size_t k = 0; k < KINDS.size(); ++k) {
                if (auto page = fetch_page_text(*client, sources.page_base_url + std::string(KINDS[k].page_path)))
                    downloads[k] = extract_index_list(*page, KINDS[k].kind);
            }
        }
        // A kind that already had a fresh cache ignores its download, so only missing kinds
        // rewrite their cache.
        for (std::size_t k = 0; k < KINDS.size(); ++k) {
            if (lists[k] || !downloads[k])
                continue;
            // A failed write still leaves this run its list; the next run downloads again.
            (void)write_constituent_cache(*downloads[k], folder / KINDS[k].cache_name);
            lists[k] = std::move(downloads[k]);
        }
        // Stale caches are read whatever their age. A successful download has already filled its
        // slot, so this pass only covers failed downloads.
        for (std::size_t k = 0; k < KINDS.size(); ++k) {
            if (lists[k])
                continue;
            lists[k] = read_constituent_csv(folder / KINDS[k].cache_name, KINDS[k].kind);
            if (lists[k])
                universe.messages.push_back(
                    std::string(KINDS[k].prefix) + " constituents: Wikipedia refresh failed — using stale cache.");
        }
        // Last resort for each kind: the fallback CSV in the data folder, then the compiled
        // snapshot, both checked with the same bounds.
        for (std::size_t k = 0; k < KINDS.size(); ++k) {
            if (lists[k])
                continue;
            lists[k] = read_constituent_csv(folder / KINDS[k].fallback_name, KINDS[k].kind);
            if (!lists[k])
                lists[k] = parse_constituent_csv(compiled_snapshot(KINDS[k].kind), KINDS[k].kind);
            std::string const prefix(KINDS[k].prefix);
            if (lists[k])
                universe.messages.push_back(prefix + " constituents: using committed fallback snapshot.");
            else
                universe.messages.push_back(prefix
                    + " constituents UNAVAILABLE — cache, Wikipedia and the committed fallback all failed; NO "
                    + prefix + " names in the universe.");
        }
    }

    // One list is enough to build a universe; members are left empty only when both lists fail.
    if (!lists[0] && !lists[1]) {
        universe.messages.push_back("No constituent lists available at all.");
        return universe;
    }
    universe.members = merge_lists(lists[0], lists[1]);
    return universe;
}

}
