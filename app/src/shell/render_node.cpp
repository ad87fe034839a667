#include <halvorn/app/shell/render_node.h>
#include <halvorn/core/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace halvorn {

namespace {

bool mesa_boolean(char const* value)
{
    if (!value)
        return false;
    auto const word = ascii_lower(value);
    return word == "1" || word == "true" || word == "yes" || word == "y";
}

// A node that exists but cannot be opened (a remote session without the seat's rights, a
// container, a user outside the render group) leaves the engine on the CPU all the same.
bool usable_render_node(std::filesystem::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    int const fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}

bool gpu_can_composite(std::filesystem::path const& dri_dir, char const* always_software)
{
    if (mesa_boolean(always_software))
        return false;
    std::error_code error;
    std::filesystem::directory_iterator it(dri_dir, error), end;
    for (; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD") && usable_render_node(it->path()))
            return true;
    return false;
}

bool gpu_can_composite()
{
    return gpu_can_composite("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
}

}
