#pragma once

// What can stand where a data file should be: a folder or a FIFO (which blocks whoever opens it
// for reading until a writer comes), a sparse file of any size, and JSON texts nested too deep for
// a recursive walk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvorn::testkit {

enum class OddFile { Folder, Fifo };

inline constexpr OddFile ODD_FILES[] { OddFile::Folder, OddFile::Fifo };

std::string_view odd_file_name(OddFile kind);

// Replaces whatever is at `path` by an empty folder or a FIFO, its parent folders made.
void place_odd_file(std::filesystem::path const& path, OddFile kind);

// Replaces whatever is at `path` by a regular file of `size` zero bytes that takes no disk space
// (`truncate -s 4T`), its parent folders made.
void place_sparse_file(std::filesystem::path const& path, std::uintmax_t size);

// `depth` arrays, one inside the other, around a 0: "[[[0]]]" for 3.
std::string nested_json_arrays(std::size_t depth);

}
