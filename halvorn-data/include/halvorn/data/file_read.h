#pragma once

// Whole-file reads of the data files (calendars, caches, lists, the env file). Only a regular file
// is read: a folder, FIFO, device or socket at the path is refused before anything could block on
// it, and so is a file larger than DATA_FILE_CAP, before anything is allocated for it. Every
// failure is a value, never an exception: "No data" for a missing file, the system's text (or "not
// a regular file", "file too large: more than 256 MiB") for one that cannot be read. The
// descriptor is closed on every way out.

#include <halvorn/core/json.h>
#include <halvorn/data/data_error.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvorn {

// The text of a refused folder is the system's ("Is a directory"); of any other kind, this.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";

// Far above any file the program writes or reads back, so that only a runaway or foreign file (a
// sparse file of terabytes, a log that never stops) meets it.
inline constexpr std::size_t DATA_FILE_CAP = std::size_t { 256 } << 20;

// The file's bytes as they are.
DataResult<std::string> read_whole_file(std::filesystem::path const& path);

// The same under another cap, which also bounds a file that grows while it is read.
DataResult<std::string> read_whole_file(std::filesystem::path const& path, std::size_t cap);

// The file's bytes read as one JSON document; a text that is no JSON, or nests deeper than
// JSON_MAX_DEPTH, is a parse error ("not valid JSON", "nested deeper than 512 levels").
DataResult<Json> read_json_document(std::filesystem::path const& path);
}
