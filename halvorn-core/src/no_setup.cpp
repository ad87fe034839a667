/*
 * Explains why a scan row has no trade setup, as a code and a message, and lists which
 * confirmation inputs the row lacks. A fetch error takes precedence, then the row's label is
 * looked up in a fixed table, and any other case falls back to a generic no-setup reason.
 */
#include <halvorn/core/no_setup.h>

#include <halvorn/core/text.h>

#include <fmt/format.h>

#include <array>
#include <utility>

namespace halvorn {

namespace {

constexpr std::string_view MISSING_DATA = "missing-data";
constexpr std::string_view NO_SETUP = "no-setup";

// The error text is shown inside one line; keep it to this many characters.
constexpr size_t ERROR_CHARS = 60;

struct LabelMessage {
    std::string_view label, code, message;
};

// Labels match exactly and case-sensitively; the first matching entry wins.
constexpr std::array<LabelMessage, 7> LABEL_MESSAGES { {
    { "Pre-Market", MISSING_DATA, "regular session has not opened yet" },
    { "ORB Forming", MISSING_DATA, "opening range has not closed yet (before 9:45 ET)" },
    { "RS Unavailable", MISSING_DATA, "QQQ benchmark unavailable — relative strength cannot be computed" },
    { "ORB Data Unavailable", MISSING_DATA, "no bars inside the 9:30–9:45 opening range" },
    { "Data Unavailable", MISSING_DATA, "no intraday bars returned for this ticker" },
    { "No Clean Setup", NO_SETUP, "broke the range but confirmation is missing or conflicting" },
    { "Inside ORB / Chop", NO_SETUP, "price is inside the opening range — no break either way" },
} };

}

NoSetupReason no_setup_reason(const ScanRow& row)
{
    // An error wins even when the row also has a label, and an empty error string counts as no
    // error.
    if (row.error && !row.error->empty())
        return { std::string(MISSING_DATA), fmt::format("fetch failed — {}", truncate_chars(*row.error, ERROR_CHARS)) };
    // A missing label becomes an empty view, which matches no table entry and so takes the
    // default.
    std::string_view label = row.label ? std::string_view(*row.label) : std::string_view();
    for (const LabelMessage& entry : LABEL_MESSAGES)
        if (entry.label == label)
            return { std::string(entry.code), std::string(entry.message) };
    return { std::string(NO_SETUP), "no clean structure" };
}

std::vector<std::string> missing_confirmation_inputs(const ScanRow& row)
{
    std::vector<std::string> missing;
    // A VWAP value without a status, or with status "N/A", still counts as missing.
    if (!row.vwap || !row.vwap_status || *row.vwap_status == "N/A")
        missing.push_back("VWAP");
    if (!row.rs_vs_sector)
        missing.push_back("sector RS");
    if (!row.vol_ratio)
        missing.push_back("volume");
    // The unavailable flag marks RS vs QQQ missing even when a value is present.
    if (row.rs_qqq_unavailable || !row.rs_vs_qqq)
        missing.push_back("RS vs QQQ");
    if (!row.orh || !row.orl)
        missing.push_back("opening range");
    return missing;
}

}
