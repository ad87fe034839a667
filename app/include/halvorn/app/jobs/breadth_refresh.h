#pragma once

// The body of "Breadth refresh": today's breadth run with these settings, written to the breadth
// file of the output folder.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/data/breadth/context_run.h>

namespace halvorn {

JobBody breadth_refresh_body(BreadthSettings settings);

}
