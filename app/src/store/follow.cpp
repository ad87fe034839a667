/*
 * Keeps the followed tickers in the follow_list table. Each public call takes the Db lock and
 * seeds the table from SECTOR_GROUPS if it is empty. It then makes its change and reloads the
 * whole list, so callers always get the full list back, ordered by added_at and then ticker. Input
 * is trimmed and upper-cased first. Load-bearing tickers are flagged when they are inserted and
 * refused when someone tries to remove them.
 */
#include <halvorn/app/store/follow.h>
#include <halvorn/core/text.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>

namespace halvorn {

std::string normalize_follow_ticker(std::string_view text)
{
    // Trims the text, then upper-cases it with Unicode rules, so " nvda " becomes "NVDA".
    return unicode_upper(trim(text));
}

// Accepts 1 to 8 characters, each an upper-case letter, a digit or '.'; "BRK.B" passes, while
// "BRK-B" and "" fail. Callers normalize first, so lower-case input still passes.
static bool is_follow_symbol(std::string_view ticker)
{
    if (ticker.empty() || ticker.size() > 8)
        return false;
    for (char const c : ticker) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'))
            return false;
    }
    return true;
}

// An empty optional means the query has no more rows. Columns are read by position, so the SELECT
// must list ticker, load_bearing and added_at in that order.
ErrorOr<std::optional<FollowRow>> next_follow_row(Statement& query)
{
    if (!TRY(query.step()))
        return std::optional<FollowRow>();
    FollowRow row;
    row.ticker = TRY(query.column_text(0));
    row.load_bearing = TRY(query.column_int(1)) != 0;
    row.added_at = TRY(query.column_int(2));
    return std::optional<FollowRow>(std::move(row));
}

ErrorOr<bool> insert_follow_ticker(Connection& connection, std::string_view ticker)
{
    auto insert = TRY(Statement::prepare(connection,
        "INSERT OR IGNORE INTO follow_list (ticker, load_bearing, added_at) VALUES (?1, ?2, ?3)"));
    TRY(insert.bind_text(1, ticker));
    // The load-bearing flag is fixed at insert time from is_load_bearing_ticker.
    TRY(insert.bind_int(2, is_load_bearing_ticker(ticker) ? 1 : 0));
    // Milliseconds since the epoch; this is the first sort key of the list.
    TRY(insert.bind_int(3, now_unix_ms()));
    TRY(insert.run());
    // True only if the connection reports that the statement changed a row.
    return connection.changes() > 0;
}

ErrorOr<bool> delete_follow_ticker(Connection& connection, std::string_view ticker)
{
    auto remove = TRY(Statement::prepare(connection, "DELETE FROM follow_list WHERE ticker = ?1"));
    TRY(remove.bind_text(1, ticker));
    TRY(remove.run());
    return connection.changes() > 0;
}

ErrorOr<void> seed_follow_list(Connection& connection)
{
    // Runs before every load, add and remove, but inserts only while the count is zero.
    auto count = TRY(Statement::prepare(connection, "SELECT COUNT(*) FROM follow_list"));
    TRY(count.step());
    if (TRY(count.column_int(0)) == 0) {
        for (auto const& entry : SECTOR_GROUPS)
            TRY(insert_follow_ticker(connection, entry.ticker));
    }
    return {};
}

ErrorOr<std::vector<FollowRow>> follow_list_load(Connection& connection)
{
    TRY(seed_follow_list(connection));
    auto query = TRY(Statement::prepare(connection,
        "SELECT ticker, load_bearing, added_at FROM follow_list ORDER BY added_at, ticker"));
    std::vector<FollowRow> rows;
    while (auto row = TRY(next_follow_row(query)))
        rows.push_back(std::move(*row));
    return rows;
}

ErrorOr<std::vector<FollowRow>> follow_list(Db& db)
{
    // The guard is held for the whole seed-and-read.
    auto guard = TRY(lock_db(db));
    return follow_list_load(*guard);
}

ErrorOr<std::vector<FollowRow>> follow_list_add(Db& db, std::string_view ticker)
{
    std::string const symbol = normalize_follow_ticker(ticker);
    // Validation runs before the lock is taken, and the error quotes the raw input rather than the
    // normalized symbol.
    if (!is_follow_symbol(symbol))
        return fail(fmt::format("'{}' is not a valid ticker symbol", ticker));
    auto guard = TRY(lock_db(db));
    TRY(seed_follow_list(*guard));
    // Following an already followed ticker is not an error: the bool result is dropped and the
    // list is returned unchanged.
    TRY(insert_follow_ticker(*guard, symbol));
    return follow_list_load(*guard);
}

ErrorOr<std::vector<FollowRow>> follow_list_remove(Db& db, std::string_view ticker)
{
    std::string const symbol = normalize_follow_ticker(ticker);
    // Refused before the lock; no symbol check is made, so an unknown ticker simply deletes
    // nothing.
    if (is_load_bearing_ticker(symbol)) {
        return fail(fmt::format(
            "{} is load-bearing (benchmark or sector reference used by RS, the tape, or sector scoring) and cannot be removed",
            symbol));
    }
    auto guard = TRY(lock_db(db));
    // Seeding first means a remove on an empty table fills it and then deletes from the seeded
    // rows.
    TRY(seed_follow_list(*guard));
    TRY(delete_follow_ticker(*guard, symbol));
    return follow_list_load(*guard);
}

}
