#pragma once

// Whole-file reads of the data files (calendars, caches, lists): nothing when the file cannot be
// opened or read to its end, so callers treat a missing and an unreadable file alike.

#include <halvorn/core/json.h>

#include <filesystem>
#include <optional>
#include <string>

namespace halvorn {

// The file's bytes as they are.
std::optional<std::string> read_whole_file(std::filesystem::path const& path);

// The file's bytes read as one JSON document.
std::optional<Json> read_json_document(std::filesystem::path const& path);

}
