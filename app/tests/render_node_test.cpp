// What counts as a GPU the engine can composite with, on render-node folders laid out by hand.

#include <halvorn/app/shell/render_node.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>

using namespace halvorn;

namespace {

enum class Node { None, RegularFile, Folder, DeadDevice, UsableDevice };

// A character device with the numbers of /dev/null opens anywhere; major 60 is reserved for
// local use and has no driver, so its node exists but cannot be opened (ENXIO), even as root.
bool make_node(std::filesystem::path const& path, Node node, std::string& why)
{
    switch (node) {
    case Node::None:
        return true;
    case Node::RegularFile:
        std::ofstream(path) << "not a device";
        return true;
    case Node::Folder:
        std::filesystem::create_directory(path);
        return true;
    case Node::DeadDevice:
    case Node::UsableDevice: {
        dev_t const device = node == Node::UsableDevice ? makedev(1, 3) : makedev(60, 0);
        if (::mknod(path.c_str(), S_IFCHR | 0666, device) == 0)
            return true;
        why = std::strerror(errno);
        return false;
    }
    }
    return false;
}

}

TEST(GpuCanComposite, CountsOnlyARenderNodeThatOpensWhileMesaIsNotToldToUseTheCpu)
{
    struct Case {
        char const* name;
        Node node;
        char const* always_software;
        bool expected;
    };
    Case const cases[] = {
        { "no node", Node::None, nullptr, false },
        { "regular file named renderD128", Node::RegularFile, nullptr, false },
        { "folder named renderD128", Node::Folder, nullptr, false },
        { "node that cannot be opened", Node::DeadDevice, nullptr, false },
        { "usable node", Node::UsableDevice, nullptr, true },
        { "usable node, LIBGL_ALWAYS_SOFTWARE=1", Node::UsableDevice, "1", false },
        { "usable node, LIBGL_ALWAYS_SOFTWARE=true", Node::UsableDevice, "true", false },
        { "usable node, LIBGL_ALWAYS_SOFTWARE=0", Node::UsableDevice, "0", true },
        { "usable node, LIBGL_ALWAYS_SOFTWARE empty", Node::UsableDevice, "", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dri;
        // The card node beside it is never a render node, whatever it is.
        std::ofstream(dri.path() / "card0");
        std::string why;
        if (!make_node(dri.path() / "renderD128", c.node, why)) {
            // Device nodes need the right to make them (root here and in CI).
            GTEST_SKIP() << "cannot make a device node here: " << why;
        }
        EXPECT_EQ(gpu_can_composite(dri.path(), c.always_software), c.expected);
    }
}

TEST(GpuCanComposite, AMissingFolderIsNoGpu)
{
    testkit::TempDir dri;
    EXPECT_FALSE(gpu_can_composite(dri.path() / "missing", nullptr));
}
