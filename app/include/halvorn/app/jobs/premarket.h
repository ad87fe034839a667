#pragma once

// The body of "Premarket prep": one pre-market run at the moment the job starts, its report sent as
// the job's log once the run has finished, the job's outcome decided by the pre-market CSV alone.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/core/clock.h>
#include <halvorn/pipeline/premarket/run/run.h>

#include <string_view>

namespace halvorn {

// The error of a run that did not write its pre-market CSV.
inline constexpr std::string_view PREMARKET_CSV_MISSING_TEXT
    = "Premarket prep finished WITHOUT writing the CSV — see the                      log above for the "
      "failing stage";

struct PremarketJobSettings {
    Clock const* clock = &real_clock(); // read once per run; must outlive the body
    PremarketServices services; // the real neighbours at their real addresses
};

JobBody premarket_job_body(PremarketJobSettings settings = {});

}
