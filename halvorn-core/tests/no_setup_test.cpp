/*
 * Tests no_setup_reason, which turns a ScanRow into a code and message saying why no setup was
 * found, and missing_confirmation_inputs, which names the absent inputs. A non-empty error wins
 * over the label and is shown after "fetch failed — ", cut to sixty characters. Otherwise the
 * exact label text picks the reason, and labels it does not know fall back to no clean structure.
 */
#include <halvorn/core/five_m.h>
#include <halvorn/core/no_setup.h>

#include <gtest/gtest.h>

namespace {

using namespace halvorn;

TEST(NoSetupReason, ErrorTextIsCutAtSixtyCharacters)
{
    // 100 characters, each a multi-byte one: the cut must count characters, not bytes.
    std::string long_error;
    for (int i = 0; i < 100; ++i)
        long_error += "—";
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "—";
    NoSetupReason reason = no_setup_reason(error_scan_row("AMD", long_error));
    EXPECT_EQ(reason.code, "missing-data");
    EXPECT_EQ(reason.message, "fetch failed — " + sixty);

    // Sixty plain characters are kept whole, so the limit is sixty inclusive.
    std::string exactly_sixty(60, 'x');
    EXPECT_EQ(no_setup_reason(error_scan_row("AMD", exactly_sixty)).message, "fetch failed — " + exactly_sixty);

    // A pre-market row carries its error, so the error wins over any label.
    ScanRow pre = error_scan_row("AMD", "Pre-Market");
    pre.label = "Pre-Market";
    reason = no_setup_reason(pre);
    EXPECT_EQ(reason.code, "missing-data");
    EXPECT_EQ(reason.message, "fetch failed — Pre-Market");
}

TEST(NoSetupReason, LabelDecides)
{
    struct Case {
        std::optional<std::string> label;
        const char* code;
        const char* message;
    };
    // Labels match exactly. "orb forming" differs from "ORB Forming" only in case yet gets the
    // default, as do "ORB Long Confirming" and no label.
    const Case cases[] = {
        { "Pre-Market", "missing-data", "regular session has not opened yet" },
        { "ORB Forming", "missing-data", "opening range has not closed yet (before 9:45 ET)" },
        { "RS Unavailable", "missing-data", "QQQ benchmark unavailable — relative strength cannot be computed" },
        { "ORB Data Unavailable", "missing-data", "no bars inside the 9:30–9:45 opening range" },
        { "Data Unavailable", "missing-data", "no intraday bars returned for this ticker" },
        { "No Clean Setup", "no-setup", "broke the range but confirmation is missing or conflicting" },
        { "Inside ORB / Chop", "no-setup", "price is inside the opening range — no break either way" },
        { "ORB Long Confirming", "no-setup", "no clean structure" },
        { "orb forming", "no-setup", "no clean structure" },
        { std::nullopt, "no-setup", "no clean structure" },
    };
    for (const Case& c : cases) {
        ScanRow row = error_scan_row("AMD", ""); // an empty error leaves the label to decide
        row.label = c.label;
        NoSetupReason reason = no_setup_reason(row);
        EXPECT_EQ(reason.code, c.code) << c.label.value_or("(none)");
        EXPECT_EQ(reason.message, c.message) << c.label.value_or("(none)");
    }
}

TEST(MissingConfirmationInputs, FixedOrder)
{
    // A row with nothing set lists all five inputs, in the order the later cases rely on.
    ScanRow row = empty_scan_row("AMD");
    EXPECT_EQ(missing_confirmation_inputs(row),
        (std::vector<std::string> { "VWAP", "sector RS", "volume", "RS vs QQQ", "opening range" }));

    // A "Mega-cap Tech" ticker with every other input present.
    ScanRow full = empty_scan_row("AAPL");
    full.vwap = 200.0;
    full.vwap_status = "Near";
    full.vol_ratio = 1.1;
    full.rs_vs_qqq = 0.2;
    full.orh = 201.0;
    full.orl = 199.0;
    full.group = "Mega-cap Tech";
    EXPECT_EQ(missing_confirmation_inputs(full), (std::vector<std::string> { "sector RS" }));

    // A vwap_status of "N/A" counts VWAP as missing even though vwap has a value, just as a reset
    // status does further down.
    ScanRow na = full;
    na.vwap_status = "N/A";
    na.rs_vs_sector = 0.1;
    EXPECT_EQ(missing_confirmation_inputs(na), (std::vector<std::string> { "VWAP" }));

    // rs_qqq_unavailable marks RS vs QQQ missing despite the rs_vs_qqq value, and losing orl alone
    // is enough to report the opening range.
    ScanRow no_qqq = full;
    no_qqq.rs_vs_sector = 0.1;
    no_qqq.rs_qqq_unavailable = true;
    no_qqq.orl.reset();
    EXPECT_EQ(missing_confirmation_inputs(no_qqq), (std::vector<std::string> { "RS vs QQQ", "opening range" }));

    ScanRow no_status = full;
    no_status.rs_vs_sector = 0.1;
    no_status.vwap_status.reset();
    EXPECT_EQ(missing_confirmation_inputs(no_status), (std::vector<std::string> { "VWAP" }));
}

}
