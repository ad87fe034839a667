/*
 * Builds odd filesystem entries and texts for tests: a folder or FIFO in place of a file, a sparse
 * file of a given size, and deeply nested JSON arrays.
 */
#include <halvorn/testkit/odd_files.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace halvorn::testkit {

std::string_view odd_file_name(OddFile kind)
{
    return kind == OddFile::Folder ? "folder" : "FIFO";
}

void place_odd_file(std::filesystem::path const& path, OddFile kind)
{
    std::filesystem::create_directories(path.parent_path());
    // remove_all clears any existing file, folder or FIFO at the path first, so the call works
    // whatever stood there.
    std::filesystem::remove_all(path);
    if (kind == OddFile::Folder)
        std::filesystem::create_directory(path);
    else if (::mkfifo(path.c_str(), 0666) != 0)
        throw std::runtime_error("mkfifo failed: " + path.string());
}

void place_sparse_file(std::filesystem::path const& path, std::uintmax_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove_all(path);
    // Creates an empty file; resize_file then extends it with zeros, which stay as holes on
    // filesystems that support them.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
}

std::string nested_json_arrays(std::size_t depth)
{
    // Depth 2 gives "[[0]]", and depth 0 gives "0".
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

}
