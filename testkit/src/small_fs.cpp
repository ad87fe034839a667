/*
 * Mounts a size-limited tmpfs over a folder, records why when the mount fails, and detaches it on
 * destruction. fill_to_the_brim writes into the mount until writes stop succeeding.
 */
#include <halvorn/testkit/small_fs.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace halvorn::testkit {

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::size_t bytes)
    : m_folder(std::move(folder))
{
    std::string const options = "size=" + std::to_string(bytes) + ",mode=0755";
    // nosuid and nodev are set, and mode 0755 applies to the root of the mount.
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        m_mounted = true;
    else
        m_why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

std::filesystem::path SmallFileSystem::fill_to_the_brim(std::string const& name) const
{
    std::filesystem::path const path = m_folder / name;
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler file");
    // Big blocks first, then single bytes, so that not even a byte is left over.
    static char const block[4096] = {};
    for (std::size_t size : { sizeof block, std::size_t { 1 } }) {
        // The loop ends when a write returns 0 or fails, for instance with ENOSPC. The pass with
        // 4096-byte blocks leaves a remainder smaller than a block, which the 1-byte pass then
        // fills.
        while (::write(fd, block, size) > 0) {
        }
    }
    ::close(fd);
    return path;
}

}
