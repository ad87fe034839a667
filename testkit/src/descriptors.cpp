#include <halvorn/testkit/descriptors.h>

#include <system_error>

namespace halvorn::testkit {

namespace fs = std::filesystem;

std::size_t open_descriptor_count()
{
    // The listing's own descriptor is among the entries, at every count alike.
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

std::size_t descriptors_open_on(fs::path const& path)
{
    std::error_code ec;
    fs::path const target = fs::weakly_canonical(path, ec);
    std::size_t count = 0;
    for (auto const& entry : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor closed between the listing and the look is no longer open on anything.
        fs::path const open_on = fs::read_symlink(entry.path(), ec);
        if (!ec && open_on == target)
            ++count;
    }
    return count;
}

}
