#pragma once

// The body of "Intraday leaderboard": the review tickers' session so far scored for leadership,
// printed as the intraday score table and the morning focus report, and kept as
// intraday_leader_<YYYYMMDD>_<HHMM>.txt in the output folder.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/core/clock.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/http.h>
#include <halvorn/data/yahoo.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace halvorn {

struct IntradayLeaderSettings {
    Clock const* clock = &real_clock(); // read once per run; must outlive the body
    std::optional<std::filesystem::path> output_folder; // none: output_dir()
    std::string chart_base_url = std::string(YAHOO_CHART_BASE_URL);
    std::function<DataResult<HttpClient>()> make_client = review_browser_client;
};

JobBody intraday_leader_job_body(IntradayLeaderSettings settings = {});

}
