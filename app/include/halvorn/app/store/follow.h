#pragma once

// The user's follow list in the follow_list table, seeded with the scan universe on first use.

#include <halvorn/app/store/database.h>
#include <halvorn/core/records.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Trims Unicode white space at both ends and upper-cases by the full Unicode mapping
// ("ß" becomes "SS").
std::string normalize_follow_ticker(std::string_view text);

// The next row of "SELECT ticker, load_bearing, added_at ...": a row, nothing at the end, or the
// error that ends the reading.
ErrorOr<std::optional<FollowRow>> next_follow_row(Statement& query);

// Inserts the scan universe, in scan order, into an empty list. Every change to the list runs it first, so
// that a first change on a new database neither skips the defaults nor has them undo it.
ErrorOr<void> seed_follow_list(Connection& connection);

// On a connection the caller has locked: seeds the defaults into an empty list, then lists every
// row by added_at, then ticker.
ErrorOr<std::vector<FollowRow>> follow_list_load(Connection& connection);

// Locks, loads and releases: the body of the follow_list command.
ErrorOr<std::vector<FollowRow>> follow_list(Db& db);

// Adds a ticker of 1 to 8 characters A-Z, 0-9 or "." (after normalising); returns the whole list.
ErrorOr<std::vector<FollowRow>> follow_list_add(Db& db, std::string_view ticker);

// Removes a ticker unless it is load-bearing; returns the whole list.
ErrorOr<std::vector<FollowRow>> follow_list_remove(Db& db, std::string_view ticker);

// Runs "INSERT OR IGNORE" for one ticker with its load-bearing flag and the current time; true
// when a row was inserted.
ErrorOr<bool> insert_follow_ticker(Connection& connection, std::string_view ticker);
// Deletes one ticker; true when a row was deleted.
ErrorOr<bool> delete_follow_ticker(Connection& connection, std::string_view ticker);

}
