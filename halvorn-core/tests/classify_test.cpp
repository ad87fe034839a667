/*
 * Exercises classify_setups, which fills in each row of a scan in place. It adds relative strength
 * against benchmark rows found in the same list, a sector group, the change from the previous
 * close, a setup label with its reason and focus status, and an adjusted five-minute quality score
 * and notes. Benchmarks are ordinary rows built with the same helper as the rows under test,
 * differing only in their session move. Two table-driven suites cover the label rules and the
 * score adjustment; the other tests cover missing benchmarks, unusable rows, previous closes and
 * the text helpers.
 */
#include <halvorn/core/classify.h>
#include <halvorn/core/five_m.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace halvorn;

// A classified-ready row: range known, price and VWAP given, the session move as pct_open.
ScanRow priced(std::string ticker, double pct_open, double current, double vwap, double orh, double orl)
{
    ScanRow row = empty_scan_row(ticker);
    row.current = current;
    row.pct_open = pct_open;
    row.vwap = vwap;
    // VWAP status uses a 0.1 % band, so 100 against 99 is Above (it beats 99.099) and 100 against
    // 100 is Near. Range status compares strictly, so a price equal to a level counts as inside.
    row.vwap_status = current > 1.001 * vwap ? "Above" : current < 0.999 * vwap ? "Below" : "Near";
    row.orh = orh;
    row.orl = orl;
    row.orb_status = current > orh ? "Above ORH" : current < orl ? "Below ORL" : "Inside ORB";
    return row;
}

ScanRow benchmark(std::string ticker, double pct_open)
{
    // Benchmarks sit at their VWAP inside a narrow range, so only the session move passed in
    // affects the rows measured against them.
    return priced(std::move(ticker), pct_open, 500.0, 500.0, 501.0, 499.0);
}

// QQQ is up 0.5 %, so a row's rs is its pct_open - 0.5.
constexpr double QQQ_MOVE = 0.5;

// rs is the wanted strength against the main benchmark. The row's session move is built as rs plus
// that benchmark's 0.5, and the remaining fields are row inputs followed by the expected label,
// reason and focus.
struct LabelCase {
    const char* name;
    double rs, current, vwap, orh, orl;
    bool broke_orh, broke_orl;
    const char* label;
    const char* reason;
    const char* focus;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.name;
}

class LabelTable : public testing::TestWithParam<LabelCase> { };

// A row that broke a level and came back inside is a fakeout only when price stays on the break's
// side of VWAP and rs has the break's sign. Otherwise it is chop, with a reason naming which
// condition failed.
TEST_P(LabelTable, LabelReasonAndFocus)
{
    const LabelCase& c = GetParam();
    // The row under test comes third, after the main benchmark and a second one at 0.2. Its ticker
    // has no group, which is why the group check expects an empty string.
    std::vector<ScanRow> rows { benchmark("QQQ", QQQ_MOVE), benchmark("SPY", 0.2),
        priced("ABCD", c.rs + QQQ_MOVE, c.current, c.vwap, c.orh, c.orl) };
    rows[2].broke_orh = c.broke_orh;
    rows[2].broke_orl = c.broke_orl;
    classify_setups(rows, {});
    const ScanRow& row = rows[2];
    EXPECT_EQ(row.label, c.label);
    EXPECT_EQ(row.reason, c.reason);
    EXPECT_EQ(row.focus_status, c.focus);
    EXPECT_EQ(row.group, "");
    EXPECT_FALSE(row.rs_qqq_unavailable);
}

// The table pins several thresholds. A long break is focus worthy 1.4 % past the level and low
// quality at 1.6 %. A short at 98 against 98.5 (0.51 %) is focus worthy, and at 96.9 (1.62 %) it
// is low quality. A VWAP reclaim goes from Low Quality at rs 0.0 to Watch Only at 0.4 and becomes
// Relative Strength Long at 0.6. At the VWAP, rs 0.1 is chop while 0.4 is No Clean Setup.
INSTANTIATE_TEST_SUITE_P(Classify, LabelTable,
    testing::Values(
        LabelCase { "FakeoutLong", 0.3, 99, 98.5, 100, 98, true, false, "Fakeout Watch Long",
            "Broke ORH 100.00 then returned inside ORB. Holding above VWAP. Needs re-break for continuation.",
            "Watch Only" },
        LabelCase { "FailedLongWeakRs", -0.2, 99, 98.5, 100, 98, true, false, "Inside ORB / Chop",
            "Broke ORH 100.00 then held VWAP but RS vs QQQ is -0.20%. Structure weakened.", "Chop / Ignore" },
        LabelCase { "FailedLongBelowVwap", 0.3, 99, 99.5, 100, 98, true, false, "Inside ORB / Chop",
            "Broke ORH 100.00 then returned below VWAP. Structure weakened.", "Chop / Ignore" },
        LabelCase { "FakeoutShort", -0.3, 99, 99.5, 100, 98, false, true, "Fakeout Watch Short",
            "Broke ORL 98.00 then returned inside ORB. Below VWAP. Needs re-break to confirm.", "Watch Only" },
        LabelCase { "FailedShortStrongRs", 0.1, 99, 99.5, 100, 98, false, true, "Inside ORB / Chop",
            "Broke ORL 98.00 and held below VWAP but RS vs QQQ is +0.10%. Bearish thesis weakened.",
            "Chop / Ignore" },
        LabelCase { "FailedShortAboveVwap", -0.3, 99, 98.5, 100, 98, false, true, "Inside ORB / Chop",
            "Broke ORL 98.00 and reclaimed above VWAP. Bearish thesis weakened.", "Chop / Ignore" },
        // 1.4 % above the ORH is still focus-worthy, 1.6 % is extended.
        LabelCase { "LongConfirming", 0.3, 101.4, 100, 100, 99, false, false, "ORB Long Confirming",
            "Above ORH 100.00. Above VWAP 100.00. RS vs QQQ +0.30%.", "Focus Worthy" },
        LabelCase { "LongConfirmingExtended", 0.3, 101.6, 100, 100, 99, false, false, "ORB Long Confirming",
            "Above ORH 100.00. Above VWAP 100.00. RS vs QQQ +0.30%.", "Low Quality" },
        LabelCase { "LongRetest", 0.1, 100.6, 100, 100.5, 99, true, false, "ORB Long Retest Holding",
            "Retesting ORH 100.50 from above. Holding VWAP 100.00. RS +0.10%.", "Low Quality" },
        // Rule 7 comes before the retest rule.
        LabelCase { "RetestWithStrongRs", 0.3, 100.6, 100, 100.5, 99, true, false, "ORB Long Confirming",
            "Above ORH 100.50. Above VWAP 100.00. RS vs QQQ +0.30%.", "Focus Worthy" },
        LabelCase { "ShortConfirming", -0.3, 98, 99, 100, 98.5, false, false, "ORB Short Confirming",
            "Below ORL 98.50. Below VWAP 99.00. RS vs QQQ -0.30%.", "Focus Worthy" },
        LabelCase { "ShortConfirmingExtended", -0.3, 96.9, 99, 100, 98.5, false, false, "ORB Short Confirming",
            "Below ORL 98.50. Below VWAP 99.00. RS vs QQQ -0.30%.", "Low Quality" },
        LabelCase { "ShortRetest", -0.1, 98.4, 99, 100, 98.5, false, true, "ORB Short Retest Holding",
            "Retesting ORL 98.50 from below. Below VWAP 99.00. RS -0.10%.", "Low Quality" },
        LabelCase { "RelativeStrength", 0.6, 100, 99, 101, 98, false, false, "Relative Strength Long",
            "Above VWAP 99.00. RS vs QQQ +0.60%. ORH 101.00 not yet broken.", "Watch Only" },
        LabelCase { "VwapReclaimZeroRs", 0.0, 100, 99, 101, 98, false, false, "VWAP Reclaim Watch",
            "Above VWAP 99.00. Inside ORB (98.00–101.00). RS +0.00%.", "Low Quality" },
        LabelCase { "VwapReclaimWatchOnly", 0.4, 100, 99, 101, 98, false, false, "VWAP Reclaim Watch",
            "Above VWAP 99.00. Inside ORB (98.00–101.00). RS +0.40%.", "Watch Only" },
        LabelCase { "RelativeWeakness", -0.6, 99, 100, 101, 98, false, false, "Relative Weakness Short",
            "Below VWAP 100.00. RS vs QQQ -0.60%. ORL 98.00 not yet broken.", "Watch Only" },
        LabelCase { "VwapRejection", -0.1, 99, 100, 101, 98, false, false, "VWAP Rejection / Breakdown Watch",
            "Below VWAP 100.00. Inside ORB (98.00–101.00). RS -0.10%.", "Low Quality" },
        LabelCase { "VwapRejectionWatchOnly", -0.4, 99, 100, 101, 98, false, false,
            "VWAP Rejection / Breakdown Watch", "Below VWAP 100.00. Inside ORB (98.00–101.00). RS -0.40%.",
            "Watch Only" },
        // A price exactly at the VWAP never meets the directional rules.
        LabelCase { "ChopAtVwap", 0.1, 100, 100, 101, 98, false, false, "Inside ORB / Chop",
            "Inside ORB (98.00–101.00). Near VWAP 100.00. RS +0.10%.", "Chop / Ignore" },
        LabelCase { "NoCleanSetup", 0.4, 100, 100, 101, 98, false, false, "No Clean Setup",
            "Price 100.00. VWAP 100.00. ORB 98.00–101.00. RS +0.40%.", "Chop / Ignore" },
        // rs of exactly 0.25 does not confirm a long break.
        LabelCase { "RsAtThreshold", 0.25, 101, 100, 100.5, 99, false, false, "No Clean Setup",
            "Price 101.00. VWAP 100.00. ORB 99.00–100.50. RS +0.25%.", "Chop / Ignore" }),
    [](const testing::TestParamInfo<LabelCase>& p) { return p.param.name; });

// Rows whose range status says forming or unavailable take that as their label, and a row missing
// its VWAP gets Data Unavailable. This holds although all three moved 1 %, and every one of them
// is Chop / Ignore.
TEST(Classify, UnratedLabels)
{
    std::vector<ScanRow> rows { benchmark("QQQ", QQQ_MOVE), priced("AAA", 1, 100, 99, 101, 98),
        priced("BBB", 1, 100, 99, 101, 98), priced("CCC", 1, 100, 99, 101, 98) };
    rows[1].orb_status = "ORB Forming";
    rows[2].orb_status = "ORB Data Unavailable";
    rows[3].vwap.reset();
    classify_setups(rows, {});
    EXPECT_EQ(rows[1].label, "ORB Forming");
    EXPECT_EQ(rows[1].reason, "9:30–9:45 ORB window has not closed yet.");
    EXPECT_EQ(rows[2].label, "ORB Data Unavailable");
    EXPECT_EQ(rows[2].reason, "No bars in the 9:30–9:45 ORB window — data gap, ORB levels unknown.");
    EXPECT_EQ(rows[3].label, "Data Unavailable");
    EXPECT_EQ(rows[3].reason, "Missing required fields.");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(rows[i].focus_status, "Chop / Ignore");
}

// Runs twice: once with no main-benchmark row, and once with an errored one followed by a good
// one, which shows only a ticker's first row is read. Either way every usable row loses its label,
// yet readings against the other benchmarks and the previous close are still filled.
TEST(Classify, WithoutUsableQqqEveryRowIsRsUnavailable)
{
    for (bool qqq_errored : { false, true }) {
        std::vector<ScanRow> rows;
        if (qqq_errored) {
            rows.push_back(error_scan_row("QQQ", "HTTP 500"));
            rows.push_back(benchmark("QQQ", QQQ_MOVE)); // later rows of a symbol are never looked at
        }
        rows.push_back(benchmark("SPY", 0.2));
        rows.push_back(priced("NVDA", 1.0, 101, 100, 100.5, 99));
        rows.push_back(benchmark("SOXX", 0.4));
        classify_setups(rows, std::vector<PrevCloseEntry> { { "NVDA", 99.0 } });
        for (const ScanRow& row : rows) {
            if (row.error)
                continue;
            EXPECT_FALSE(row.rs_vs_qqq) << row.ticker;
            EXPECT_TRUE(row.rs_qqq_unavailable) << row.ticker;
            EXPECT_EQ(row.label, "RS Unavailable") << row.ticker;
            EXPECT_EQ(row.reason,
                "QQQ benchmark unavailable — relative strength cannot be computed. Setup label withheld.");
            EXPECT_EQ(row.focus_status, "Chop / Ignore");
        }
        // The second-last row is the stock. It reads 1.0 - 0.2 = 0.8 against the second benchmark
        // and 1.0 - 0.4 = 0.6 against its sector fund. A previous close of 99 gives (101 - 99) /
        // 99 = 2.0202 %, rounded to 2.02.
        const ScanRow& nvda = rows[rows.size() - 2];
        EXPECT_EQ(nvda.rs_vs_spy, 0.8);
        EXPECT_EQ(nvda.rs_vs_sector, 0.6);
        EXPECT_EQ(nvda.group, "Semiconductor");
        EXPECT_EQ(nvda.prev_close, 99.0);
        EXPECT_EQ(nvda.pct_prev, 2.02);
    }
}

// A missing, errored or move-less second benchmark clears only that one reading. The main
// comparison still gives 1.0 - 0.5 = 0.5 and a real label.
TEST(Classify, WithoutUsableSpyOnlyTheSpyReadingIsMissing)
{
    enum class Spy { NoRow, Errored, NoMove };
    for (Spy spy : { Spy::NoRow, Spy::Errored, Spy::NoMove }) {
        std::vector<ScanRow> rows { benchmark("QQQ", QQQ_MOVE) };
        if (spy == Spy::Errored)
            rows.push_back(error_scan_row("SPY", "HTTP 500"));
        if (spy == Spy::NoMove) {
            rows.push_back(benchmark("SPY", 0.2));
            rows.back().pct_open.reset();
        }
        rows.push_back(priced("NVDA", 1.0, 101, 100, 100.5, 99));
        classify_setups(rows, {});
        const ScanRow& nvda = rows.back();
        EXPECT_FALSE(nvda.rs_vs_spy);
        EXPECT_EQ(nvda.rs_vs_qqq, 0.5);
        EXPECT_FALSE(nvda.rs_qqq_unavailable);
        ASSERT_TRUE(nvda.label);
        EXPECT_NE(*nvda.label, "RS Unavailable");
        EXPECT_EQ(nvda.group, "Semiconductor");
    }
}

TEST(Classify, RelativeStrengthAgainstBenchmarksAndSectorFunds)
{
    // Moves: the main benchmark 0.8, the second 0.3 and the semiconductor fund 0.0. The financials
    // fund is at -0.4 and a financials stock at 0.1.
    std::vector<ScanRow> rows { benchmark("QQQ", 0.8), benchmark("SPY", 0.3), benchmark("SOXX", 0.0),
        priced("NVDA", 1.0, 101, 100, 100.5, 99), priced("XLF", -0.4, 50, 50, 51, 49),
        priced("JPM", 0.1, 200, 200, 201, 199), priced("AAPL", 0.2, 200, 200, 201, 199),
        priced("MISS", 0.0, 10, 10, 11, 9) };
    rows.back().pct_open.reset(); // measured from 0
    classify_setups(rows, {});

    EXPECT_EQ(rows[0].rs_vs_qqq, 0.0); // a benchmark against itself
    EXPECT_EQ(rows[0].group, "Index");
    EXPECT_FALSE(rows[3].rs_vs_sector); // SOXX flat at exactly 0.0
    EXPECT_EQ(rows[3].rs_vs_qqq, 0.2);
    EXPECT_EQ(rows[3].rs_vs_spy, 0.7);
    // The sector fund is measured against itself, giving 0.0, and the financials stock gets 0.1 -
    // (-0.4) = 0.5.
    EXPECT_EQ(rows[4].rs_vs_sector, 0.0);
    EXPECT_EQ(rows[5].rs_vs_sector, 0.5);
    EXPECT_EQ(rows[5].group, "Financials");
    // This group gets a name but no sector reading.
    EXPECT_FALSE(rows[6].rs_vs_sector);
    EXPECT_EQ(rows[6].group, "Mega-cap Tech");
    // 0 - 0.8 = -0.8; a ticker with no known group gets an empty group string.
    EXPECT_EQ(rows[7].rs_vs_qqq, -0.8);
    EXPECT_EQ(rows[7].group, "");
}

// An errored row and a row without a price are skipped entirely. They get no readings and no
// label, and their previous close stays as set even though entries exist for both.
TEST(Classify, RowsWithErrorOrNoPriceAreUntouched)
{
    std::vector<ScanRow> rows { benchmark("QQQ", 0.5), error_scan_row("AMD", "No data"), empty_scan_row("MSFT") };
    rows[1].prev_close = 12.5;
    rows[2].prev_close = 7.0;
    classify_setups(rows, std::vector<PrevCloseEntry> { { "AMD", 99.0 }, { "MSFT", 99.0 } });
    for (int i : { 1, 2 }) {
        EXPECT_FALSE(rows[i].label);
        EXPECT_FALSE(rows[i].reason);
        EXPECT_FALSE(rows[i].group);
        EXPECT_FALSE(rows[i].focus_status);
        EXPECT_FALSE(rows[i].rs_vs_qqq);
        EXPECT_FALSE(rows[i].rs_qqq_unavailable);
    }
    EXPECT_EQ(rows[1].prev_close, 12.5);
    EXPECT_EQ(rows[2].prev_close, 7.0);
}

// Previous close comes from the first entry for a ticker (100, not 50), giving (101 - 100) / 100 =
// 1 %. An entry with no value clears the field, and so does having no entry. A second call with an
// empty list clears it again.
TEST(Classify, PreviousClose)
{
    std::vector<ScanRow> rows { benchmark("QQQ", 0.5), priced("AAA", 0, 101, 100, 102, 99),
        priced("BBB", 0, 101, 100, 102, 99), priced("CCC", 0, 101, 100, 102, 99) };
    rows[3].prev_close = 5.0; // overwritten even with no entry
    std::vector<PrevCloseEntry> closes { { "AAA", 100.0 }, { "AAA", 50.0 }, { "BBB", std::nullopt } };
    classify_setups(rows, closes);
    EXPECT_EQ(rows[1].prev_close, 100.0);
    EXPECT_EQ(rows[1].pct_prev, 1.0);
    EXPECT_FALSE(rows[2].prev_close);
    EXPECT_FALSE(rows[2].pct_prev);
    EXPECT_FALSE(rows[3].prev_close);
    EXPECT_FALSE(rows[3].pct_prev);

    classify_setups(rows, {});
    EXPECT_FALSE(rows[1].prev_close);
    EXPECT_FALSE(rows[1].pct_prev);
}

// Inputs for one adjustment: the row's confirmed side, price and range (VWAP fixed at 100), the
// benchmark and own moves, and whether the main benchmark is present. Then come the starting and
// expected score and notes.
struct AdjustCase {
    const char* name;
    const char* side;
    double current, orh, orl;
    double spy_move;   // QQQ is up 0.5
    double own_move;
    bool with_qqq;
    double sector_move; // SOXX; the row is a semiconductor
    int score_in;
    const char* notes_in;
    int score_out;
    const char* notes_out;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const AdjustCase& c, std::ostream* os)
{
    *os << c.name;
}

class FiveMinuteAdjustment : public testing::TestWithParam<AdjustCase> { };

// Adds the main benchmark only when the case asks for it, then the second benchmark, the sector
// fund and the row with its side and starting score. Only the row's score and notes are checked
// afterwards.
TEST_P(FiveMinuteAdjustment, ScoreAndNotes)
{
    const AdjustCase& c = GetParam();
    std::vector<ScanRow> rows;
    if (c.with_qqq)
        rows.push_back(benchmark("QQQ", 0.5));
    rows.push_back(benchmark("SPY", c.spy_move));
    rows.push_back(benchmark("SOXX", c.sector_move));
    ScanRow row = priced("AMD", c.own_move, c.current, 100, c.orh, c.orl);
    row.five_m.five_min_confirmed_side = c.side;
    row.five_m.five_min_quality_score = c.score_in;
    row.five_m.five_min_notes = c.notes_in;
    rows.push_back(row);
    classify_setups(rows, {});
    EXPECT_EQ(rows.back().five_m.five_min_quality_score, c.score_out);
    EXPECT_EQ(rows.back().five_m.five_min_notes, c.notes_out);
}

// Every step in the table is 10 points. One step comes from relative strength (note RS for longs,
// RW for shorts). Another comes from price being clear of the range edge: 0.2 % under or 0.8 %
// over the high earns it, while 0.05 % under or exactly at the high does not. In the sector-weak
// short, RW is earned while beating the second benchmark. 95 + 10 + 10 is clamped to 100. A note
// is appended after "; " and is never added twice.
INSTANTIATE_TEST_SUITE_P(Classify, FiveMinuteAdjustment,
    testing::Values(
        // 0.05 % under the ORH: no room bonus; RS positive everywhere.
        AdjustCase { "JustUnderOrh", "UPSIDE", 100.0, 100.05, 99, 0.1, 1.0, true, 0.2, 45, "", 55, "RS" },
        AdjustCase { "RoomUnderOrh", "UPSIDE", 100.0, 100.2, 99, 0.1, 1.0, true, 0.2, 45, "", 65, "RS" },
        AdjustCase { "AboveOrh", "UPSIDE", 101.0, 100.2, 99, 0.1, -1.0, true, 0.0, 45, "", 55, "" },
        AdjustCase { "AtOrh", "UPSIDE", 100.2, 100.2, 99, 0.1, -1.0, true, 0.0, 45, "", 45, "" },
        AdjustCase { "ShortBelowOrl", "DOWNSIDE", 98.0, 101, 99, 0.1, -1.0, true, 0.0, 45, "", 65, "RW" },
        AdjustCase { "ShortSectorWeak", "DOWNSIDE", 99.0, 101, 99, -2.0, 0.0, true, 0.5, 25, "", 35, "RW" },
        // With QQQ unavailable the sector still earns the bonus.
        AdjustCase { "NoQqqSectorStrong", "UPSIDE", 100.0, 100.05, 99, 5.0, 1.0, false, 0.2, 25, "", 35, "RS" },
        AdjustCase { "ClampedAt100", "UPSIDE", 101.0, 100.2, 99, 0.1, 1.0, true, 0.2, 95,
            "range wide — poor R:R", 100, "range wide — poor R:R; RS" },
        AdjustCase { "RepeatedNoteKeptOnce", "UPSIDE", 101.0, 100.2, 99, 0.1, 1.0, true, 0.2, 45, "RS", 65, "RS" },
        AdjustCase { "NoteKeptWithoutBonus", "DOWNSIDE", 99.05, 101, 99, 0.1, 1.0, true, 0.2, 20,
            "range tight — chop risk", 20, "range tight — chop risk" }),
    [](const testing::TestParamInfo<AdjustCase>& p) { return p.param.name; });

TEST(Classify, NoAdjustmentWithoutConfirmedSide)
{
    std::vector<ScanRow> rows { benchmark("QQQ", 0.5), benchmark("SPY", 0.1),
        priced("AMD", 2.0, 101, 100, 100.5, 99) };
    rows[2].five_m.five_min_quality_score = 7;
    classify_setups(rows, {});
    EXPECT_EQ(rows[2].five_m.five_min_quality_score, 7);
    EXPECT_EQ(rows[2].five_m.five_min_notes, "");
}

// Missing or NaN values print as a dash. Signed percentages always carry a sign, and negative zero
// prints as +0.00%.
TEST(Classify, TextHelpers)
{
    EXPECT_EQ(price_text(123.4), "123.40");
    EXPECT_EQ(price_text(std::nullopt), "—");
    EXPECT_EQ(price_text(std::nan("")), "—");
    EXPECT_EQ(signed_pct_text(0.42), "+0.42%");
    EXPECT_EQ(signed_pct_text(-1.3), "-1.30%");
    EXPECT_EQ(signed_pct_text(0.0), "+0.00%");
    EXPECT_EQ(signed_pct_text(-0.0), "+0.00%");
    EXPECT_EQ(signed_pct_text(std::nan("")), "—");

    DisplayStatus status = make_display_status("Focus Worthy", "#00FF88");
    EXPECT_EQ(status.text, "Focus Worthy");
    EXPECT_EQ(status.color, "#00FF88");
}

// Each long or short label maps to its side. Chop, no-setup, withheld and empty labels have no
// side, just like an unset label.
TEST(Classify, LabelSide)
{
    ScanRow row = empty_scan_row("AAA");
    EXPECT_FALSE(label_side(row));
    for (const char* label : { "ORB Long Confirming", "ORB Long Retest Holding", "Fakeout Watch Long",
             "Relative Strength Long", "VWAP Reclaim Watch" }) {
        row.label = label;
        EXPECT_EQ(label_side(row), "Long") << label;
    }
    for (const char* label : { "ORB Short Confirming", "ORB Short Retest Holding", "Fakeout Watch Short",
             "Relative Weakness Short", "VWAP Rejection / Breakdown Watch" }) {
        row.label = label;
        EXPECT_EQ(label_side(row), "Short") << label;
    }
    for (const char* label : { "Inside ORB / Chop", "No Clean Setup", "RS Unavailable", "" }) {
        row.label = label;
        EXPECT_FALSE(label_side(row)) << label;
    }
}

}
