/*
 * Tests the follow list kept in the follow_list table, with columns ticker, load_bearing and
 * added_at. Reading or changing the list on a new database first fills it with 25 default tickers.
 * Adds normalise and validate the symbol, and removes refuse eight load-bearing tickers. Results
 * come back ordered by added_at, then by ticker. Each test gets a fresh database from
 * StoreFixture, whose exec and query reach the table directly to build unusual stored states.
 */
#include "store_fixture.h"

#include <halvorn/app/store/follow.h>

#include <algorithm>
#include <set>

using namespace halvorn;
using FollowList = test::StoreFixture;

namespace {

// Keeps the returned order, so comparisons check ordering as well as membership.
std::vector<std::string> tickers_of(std::vector<FollowRow> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.ticker);
    return out;
}

// Refusal messages are the normalised ticker followed by this tail.
std::string const LOAD_BEARING_TAIL
    = " is load-bearing (benchmark or sector reference used by RS, the tape, or sector scoring) and cannot be removed";

}

TEST_F(FollowList, FirstLoadSeedsTheDefaultsOnce)
{
    auto rows = follow_list(*db).value();
    ASSERT_EQ(rows.size(), 25u);
    // Rowid order shows the order the defaults were inserted, while the returned rows are sorted
    // by added_at and then by ticker.
    EXPECT_EQ(query("SELECT ticker FROM follow_list ORDER BY rowid"),
        "QQQ,SPY,IWM,SOXX,SMH,AMD,NVDA,META,TSLA,AMZN,AAPL,MSFT,GOOG,XLF,JPM,XLI,CAT,XLE,XOM,XLV,LLY,XLY,XLP,WMT,COST");
    auto got = tickers_of(rows);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
        [](FollowRow const& a, FollowRow const& b) { return std::tie(a.added_at, a.ticker) < std::tie(b.added_at, b.ticker); }));
    std::set<std::string> load_bearing;
    for (auto const& row : rows) {
        if (row.load_bearing)
            load_bearing.insert(row.ticker);
        // Each seeded row gets a clock stamp above this bound, not zero.
        EXPECT_GT(row.added_at, 1'600'000'000'000);
    }
    EXPECT_EQ(load_bearing, (std::set<std::string> { "QQQ", "SPY", "IWM", "SOXX", "XLF", "XLI", "XLE", "XLV" }));

    // Down to the eight that cannot go: the defaults do not come back.
    for (auto const& ticker : got) {
        // Removing the 17 other tickers leaves the eight load-bearing ones, and the count stays at
        // 8 because the defaults are not inserted again.
        if (!load_bearing.contains(ticker)) {
            ASSERT_TRUE(follow_list_remove(*db, ticker));
        }
    }
    EXPECT_EQ(follow_list(*db).value().size(), 8u);
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list"), "8");
}

TEST_F(FollowList, AFirstChangeOnANewDatabaseKeepsTheDefaults)
{
    // The first remove on a new database seeds the 25 defaults and then removes AMD, leaving 24.
    auto removed = follow_list_remove(*db, "AMD").value();
    EXPECT_EQ(removed.size(), 24u);
    auto const tickers = tickers_of(removed);
    EXPECT_EQ(std::count(tickers.begin(), tickers.end(), "AMD"), 0);
}

TEST_F(FollowList, AFirstAddOnANewDatabaseComesAfterTheDefaults)
{
    // The first add seeds the defaults, then adds ROKU upper-cased as the 26th row with the latest
    // stamp.
    auto added = follow_list_add(*db, "roku").value();
    ASSERT_EQ(added.size(), 26u);
    auto const tickers = tickers_of(added);
    EXPECT_EQ(std::count(tickers.begin(), tickers.end(), "ROKU"), 1);
    for (auto const& row : added)
        EXPECT_LE(row.added_at, added.back().added_at);
}

TEST_F(FollowList, TiesOnTheClockComeOutByTicker)
{
    // The three inserted rows are the whole list, with no defaults added. CCC at stamp 1 comes
    // first, and the tie at 5 is broken by ticker: AAA before BBB.
    exec("INSERT INTO follow_list VALUES ('BBB', 0, 5), ('AAA', 0, 5), ('CCC', 0, 1);");
    EXPECT_EQ(tickers_of(follow_list(*db).value()), (std::vector<std::string> { "CCC", "AAA", "BBB" }));
}

TEST_F(FollowList, AddNormalisesAndValidates)
{
    struct Case {
        std::string given;
        std::string stored_or_error;
        bool ok;
    };
    // Surrounding whitespace, including non-breaking and em spaces, is trimmed before
    // upper-casing. Eight characters pass and nine fail. A dot and digits are allowed. ß becomes
    // SS, so "straße" gives the seven-letter STRASSE, while "strasseß" becomes nine letters and is
    // refused. Error messages quote the input exactly as given.
    std::vector<Case> const cases {
        { "brk.b", "BRK.B", true },
        { "\u00a0 abcdefgh\u2003", "ABCDEFGH", true },
        { "stra\u00dfe", "STRASSE", true },
        { "x1", "X1", true },
        { "BRK-B", "'BRK-B' is not a valid ticker symbol", false },
        { "   ", "'   ' is not a valid ticker symbol", false },
        { "", "'' is not a valid ticker symbol", false },
        { "abcdefghi", "'abcdefghi' is not a valid ticker symbol", false },
        { "strasse\u00df", "'strasse\u00df' is not a valid ticker symbol", false },
        { "\u00e9t", "'\u00e9t' is not a valid ticker symbol", false },
        { "a b", "'a b' is not a valid ticker symbol", false },
    };
    for (auto const& c : cases) {
        auto result = follow_list_add(*db, c.given);
        if (c.ok) {
            ASSERT_TRUE(result.has_value()) << c.given << ": " << result.error();
            auto const row = std::find_if(result->begin(), result->end(), [&](FollowRow const& r) { return r.ticker == c.stored_or_error; });
            ASSERT_NE(row, result->end()) << c.given;
            EXPECT_FALSE(row->load_bearing);
        } else {
            ASSERT_FALSE(result.has_value()) << c.given;
            EXPECT_EQ(result.error(), c.stored_or_error);
        }
    }
    // 25 defaults plus the four accepted adds makes 29.
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list"), "29");
}

TEST_F(FollowList, AddingAFollowedTickerChangesNothing)
{
    auto before = follow_list(*db).value();
    // " spy " normalises to SPY, which is already followed, so the list comes back unchanged.
    auto after = follow_list_add(*db, "  spy ").value();
    EXPECT_EQ(tickers_of(after), tickers_of(before));

    exec("INSERT INTO follow_list VALUES ('XYZ', 1, 5);");
    // Re-adding a stored ticker keeps its stored flag and stamp rather than computing new ones.
    auto rows = follow_list_add(*db, "xyz").value();
    auto const xyz = std::find_if(rows.begin(), rows.end(), [](FollowRow const& r) { return r.ticker == "XYZ"; });
    ASSERT_NE(xyz, rows.end());
    EXPECT_TRUE(xyz->load_bearing);
    EXPECT_EQ(xyz->added_at, 5);
}

TEST_F(FollowList, ReAddingMovesToTheEndWithItsComputedFlag)
{
    follow_list(*db).value();
    // Every remaining row is set to stamp 1, so the two re-added rows, with newer stamps, sort
    // last, AMD before XLF. Their flags are computed: XLF is load-bearing and AMD is not.
    exec("DELETE FROM follow_list WHERE ticker IN ('AMD', 'XLF'); UPDATE follow_list SET added_at = 1;");
    ASSERT_TRUE(follow_list_add(*db, "amd"));
    auto rows = follow_list_add(*db, "xlf").value();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[23].ticker, "AMD");
    EXPECT_FALSE(rows[23].load_bearing);
    EXPECT_EQ(rows[24].ticker, "XLF");
    EXPECT_TRUE(rows[24].load_bearing);
}

TEST_F(FollowList, RemoveRefusesLoadBearingAndAcceptsAnythingElse)
{
    for (std::string const ticker : { "qqq", " SPY", "iwm", "soxx", "xlf", "xli", "xle", "xlv" }) {
        auto refused = follow_list_remove(*db, ticker);
        ASSERT_FALSE(refused.has_value());
        // Refusal uses the normalised ticker, so " SPY" and "qqq" are refused too.
        EXPECT_EQ(refused.error(), normalize_follow_ticker(ticker) + LOAD_BEARING_TAIL);
    }
    // A count of 0 shows that refused removes did not even seed the table.
    EXPECT_EQ(query("SELECT COUNT(*) || '' FROM follow_list"), "0") << "refused before touching the table";

    for (std::string const ticker : { "xly", "XLP", " smh " })
        ASSERT_TRUE(follow_list_remove(*db, ticker));
    auto rows = follow_list(*db).value();
    // The first accepted remove seeds the table; 25 minus three removals leaves 22.
    EXPECT_EQ(rows.size(), 22u);
    for (std::string const ticker : { "ZZZZ", "   ", "" })
        EXPECT_EQ(tickers_of(follow_list_remove(*db, ticker).value()), tickers_of(rows));
}

TEST_F(FollowList, PoisonedLockFailsAfterTheInputChecks)
{
    // poison() throws while holding the database lock, and every later call that needs the lock
    // reports it as poisoned.
    poison();
    std::string const poisoned = "database lock poisoned — restart the app";
    EXPECT_EQ(follow_list(*db).error(), poisoned);
    EXPECT_EQ(follow_list_add(*db, "AMD").error(), poisoned);
    EXPECT_EQ(follow_list_remove(*db, "AMD").error(), poisoned);
    // Input checks run before the lock is taken, so an invalid symbol or a load-bearing ticker
    // still gets its own error.
    EXPECT_EQ(follow_list_add(*db, "BRK-B").error(), "'BRK-B' is not a valid ticker symbol");
    EXPECT_EQ(follow_list_remove(*db, "QQQ").error(), "QQQ" + LOAD_BEARING_TAIL);
}

TEST_F(FollowList, ABadStoredRowEndsTheLoadWithItsError)
{
    // Text in the load_bearing column fails the whole load with the column's type error instead of
    // skipping the row.
    exec("INSERT INTO follow_list VALUES ('AAA', 'yes', 1);");
    auto rows = follow_list(*db);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), "Invalid column type Text at index: 1, name: load_bearing");
}
