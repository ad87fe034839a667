#pragma once

// Every whole-file writer of the project (CSV files, text reports, JSON files) goes through
// write_file_atomic: the new bytes go to a temporary file beside the target, which is then renamed
// over it. A reader sees the old file or the new one, never a cut one, and a failed write (full
// disk, kill -9, a blocked temporary name) leaves the old file byte for byte.

#include <halvorn/data/data_error.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace halvorn {

struct AtomicWriteOptions {
    // Where the bytes go first; "<target>.tmp" when not given. Must lie in the target's folder.
    std::optional<std::filesystem::path> temp_path;
    // fsync the temporary file before the rename, for files that must survive a power loss.
    bool sync = false;
};

// "<target>.tmp".
std::filesystem::path default_temp_path(std::filesystem::path const& target);

// Writes `bytes` as the whole content of `target` (its folder must exist). On failure the
// temporary file is removed and the system's text comes back as an "other" data error.
ErrorOr<void, DataError> write_file_atomic(std::filesystem::path const& target, std::string_view bytes,
    AtomicWriteOptions const& options = {});

}
