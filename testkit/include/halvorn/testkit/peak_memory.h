#pragma once

#include <cstddef>

namespace halvorn::testkit {

// How far the process's resident memory rose above its size at construction, peak included
// (Linux: the peak is restarted through /proc/self/clear_refs). For showing that memory stays
// bounded, not for timing or fine accounting.
class PeakMemory {
public:
    PeakMemory();
    // False when the peak could not be restarted; growth() then means nothing.
    bool started() const { return m_started; }
    std::size_t growth() const;

private:
    bool m_started = false;
    std::size_t m_resident_at_start = 0;
};

}
