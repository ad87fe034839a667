#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace halvorn::testkit {

// A tiny tmpfs mounted on an existing folder for the length of a test, to make a disk run full.
// Mounting needs root; where it is not permitted, mounted() is false and why() says so, and the
// test skips. The folder's own content is hidden while mounted and back afterwards.
class SmallFileSystem {
public:
    SmallFileSystem(std::filesystem::path folder, std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(SmallFileSystem const&) = delete;
    SmallFileSystem& operator=(SmallFileSystem const&) = delete;

    bool mounted() const { return m_mounted; }
    std::string const& why() const { return m_why; }

    // Writes a filler file until the file system refuses another byte; returns its path. Deleting
    // it frees the space again.
    std::filesystem::path fill_to_the_brim(std::string const& name = "filler") const;

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_why;
};

}
