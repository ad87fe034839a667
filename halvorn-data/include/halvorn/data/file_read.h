#pragma once

// Whole-file reads of the data files (calendars, caches, lists, the env file). Only a regular file
// is read: a folder, FIFO, device or socket at the path is refused before anything could block on
// it. Every failure is a value, never an exception: "No data" for a missing file, the system's
// text (or "not a regular file") for one that cannot be read.

#include <halvorn/core/json.h>
#include <halvorn/data/data_error.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace halvorn {

// The text of a refused folder is the system's ("Is a directory"); of any other kind, this.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";

// The file's bytes as they are.
DataResult<std::string> read_whole_file(std::filesystem::path const& path);

// The file's bytes read as one JSON document; a text that is no JSON, or nests deeper than
// JSON_MAX_DEPTH, is a parse error ("not valid JSON", "nested deeper than 512 levels").
DataResult<Json> read_json_document(std::filesystem::path const& path);
}
