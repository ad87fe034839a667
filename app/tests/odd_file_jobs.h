#pragma once

// For the job tests that put a folder or a FIFO where a data file should be: the real constituent
// load kept quick, and the runner's text for an exception that escaped a job body.

#include "recording_shell.h"

#include <halvorn/data/breadth/constituent.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace halvorn::app_test {

// The constituent load over the caches in `data_folder`, its pages at a dead loopback port, cut
// to one member so that a breadth run ends on its proxy layers.
inline ConstituentUniverse one_member_universe(std::filesystem::path const& data_folder)
{
    ConstituentUniverse universe = load_constituent_universe({ data_folder, "http://127.0.0.1:1" });
    if (universe.members && universe.members->size() > 1)
        universe.members->resize(1);
    return universe;
}

// Whether an event from `from` on carries the text of an exception that reached the runner.
inline bool mentions_internal_error(std::vector<EmittedEvent> const& events, std::size_t from = 0)
{
    return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())),
        events.end(),
        [](EmittedEvent const& event) { return event.payload.find("internal error") != std::string::npos; });
}

}
