#pragma once

// Every whole-file writer of the project (CSV files, text reports, JSON files) goes through
// write_file_atomic: the new bytes go to a temporary file of a unique name beside the target,
// which is then renamed over it. A reader sees the old file or the new one, never a cut one; two
// writers of one file at once both succeed, the later rename winning; a failed write (full disk,
// kill -9) leaves the old file byte for byte, and what a killed write left behind goes with the
// next successful write of that file.

#include <halvorn/data/data_error.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace halvorn {

struct AtomicWriteOptions {
    // Where the temporary names begin ("<target>.tmp" when not given): each write adds "." and
    // six letters or digits of its own. Must lie in the target's folder.
    std::optional<std::filesystem::path> temp_path;
    // fsync the temporary file before the rename, for files that must survive a power loss.
    bool sync = false;
};

// "<target>.tmp".
std::filesystem::path default_temp_path(std::filesystem::path const& target);

// The temporary files in the folder of `temp_path` that writes through it made: `temp_path`
// itself (the fixed name of earlier versions) and `temp_path` + "." + six letters or digits.
std::vector<std::filesystem::path> temp_files_of(std::filesystem::path const& temp_path);

// Writes `bytes` as the whole content of `target` (its folder must exist) with the mode a new
// file gets from the umask. On failure the temporary file is removed and the system's text comes
// back as an "other" data error.
ErrorOr<void, DataError> write_file_atomic(
    std::filesystem::path const& target, std::string_view bytes, AtomicWriteOptions const& options = {});
}
