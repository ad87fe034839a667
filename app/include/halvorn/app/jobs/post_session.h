#pragma once

// The body of "Post-session review": the day's files loaded, the review tickers', QQQ's and the
// sector funds' one-minute bars fetched one after another, the five market contexts gathered, the
// review run, its log sent, and the text report written beside its CSV files.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/core/clock.h>
#include <halvorn/data/breadth/constituent.h>
#include <halvorn/data/contexts/earnings.h>
#include <halvorn/data/polygon.h>
#include <halvorn/data/yahoo.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// Where the job's requests go; the defaults are the real services.
struct ReviewServiceUrls {
    std::string chart = YAHOO_CHART_BASE_URL;             // bars, futures, VIX, earnings queries, breadth proxies
    std::string earnings_cookie = YAHOO_COOKIE_ORIGIN;    // the earnings session
    std::string polygon = POLYGON_BASE_URL;               // true breadth
    std::string constituent_pages = WIKIPEDIA_BASE_URL;   // the index member lists
};

struct PostSessionJobSettings {
    Clock const* clock = &real_clock(); // read once per run; must outlive the body
    std::optional<std::filesystem::path> output_folder; // none: output_dir()
    ReviewServiceUrls urls;
    // Stands in for the constituent load of the breadth run when set.
    std::function<ConstituentUniverse()> breadth_universe;
};

inline constexpr std::array<std::string_view, 12> REVIEW_SECTOR_FUNDS { "XLK", "XLC", "XLY", "XLP", "XLV", "XLF", "XLE",
    "XLI", "XLB", "XLU", "XLRE", "SMH" };

inline constexpr std::array<std::string_view, 12> REVIEW_EARNINGS_SYMBOLS { "QQQ", "SPY", "IWM", "NVDA", "AMD", "TSLA",
    "META", "AAPL", "AMZN", "MSFT", "SOXX", "SMH" };

JobBody post_session_job_body(PostSessionJobSettings settings = {});

}
