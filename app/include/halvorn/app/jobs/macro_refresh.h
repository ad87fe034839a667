#pragma once

// The body of "Macro calendar refresh": today and the next 13 days of the maintained calendar
// rebuilt from the official sources, behind the guards that refuse to lose confirmed releases.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/core/clock.h>
#include <halvorn/data/macros/official.h>

#include <filesystem>
#include <optional>
#include <string>

namespace halvorn {

struct MacroRefreshSettings {
    Clock const* clock = &real_clock(); // read once per run; must outlive the body
    std::string bls_origin = std::string(BLS_ORIGIN);
    std::optional<std::filesystem::path> data_root; // none: data_root()
};

JobBody macro_refresh_job_body(MacroRefreshSettings settings = {});

}
