/*
 * Measures resident-memory growth from /proc: construction resets the peak and records the current
 * resident size, and growth() compares the later peak with it.
 */
#include <halvorn/testkit/peak_memory.h>

#include <fstream>
#include <string>
#include <string_view>

namespace halvorn::testkit {

namespace {

// A "Vm...:" line of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name))
            return std::stoull(line.substr(name.size())) * 1024;
    return 0;
}

}

PeakMemory::PeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 to clear_refs resets VmHWM to the current resident size on Linux.
    clear << "5";
    clear.flush();
    m_started = static_cast<bool>(clear);
    m_resident_at_start = status_bytes("VmRSS:");
}

std::size_t PeakMemory::growth() const
{
    std::size_t const peak = status_bytes("VmHWM:");
    // Floors at 0 when the peak is below the starting size.
    return peak > m_resident_at_start ? peak - m_resident_at_start : 0;
}

}
