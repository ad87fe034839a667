#pragma once

// The output folder and the one CSV dialect every file of the system shares: UTF-8 with a
// byte-order mark at the start of a file we create, CR LF after every line, a text cell quoted
// only when it holds a comma, a double quote or a line feed, header cells never quoted.

#include <halvorn/data/data_error.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// A path that can be set once and never changes afterwards; safe to read from any thread.
class DataRoot {
public:
    // False (and no effect) when a root is already set.
    bool set(std::filesystem::path root);
    std::optional<std::filesystem::path> get() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_root;
};

// The process-wide data root, set by the app's setup at start-up.
extern DataRoot OUTPUT_ROOT;

// OUTPUT_ROOT joined with "output"; without a root, the nearest of the working directory and its
// three ancestors that holds a file "SPEC.md", else the working directory, joined with "output".
// Not created here.
std::filesystem::path output_dir();
// The same answer for a given root and working directory (nothing: the directory is unreadable).
std::filesystem::path output_dir_from(std::optional<std::filesystem::path> const& root,
    std::optional<std::filesystem::path> const& working_dir);

// The folder that holds "output" and "data": the parent of output_dir(), "." when it has none.
std::filesystem::path data_root();
std::filesystem::path data_root_of(std::filesystem::path const& output_folder);
// data_root() joined with "data": the calendar files and the constituent caches. Not created here.
std::filesystem::path data_dir();

struct DatedCsv {
    std::filesystem::path path;
    std::string date; // the eight digits of "<prefix>_<YYYYMMDD>.csv"
};

// The newest "<prefix>_<YYYYMMDD>.csv" in the folder; nothing when none or unlistable.
std::optional<DatedCsv> latest_dated_csv(std::filesystem::path const& folder, std::string_view prefix);

struct CsvCell {
    enum class Kind { Text, Float, Int, Bool };
    Kind kind = Kind::Text;
    std::string text;
    std::optional<double> number;
    std::int64_t integer = 0;
    bool flag = false;

    static CsvCell of_text(std::string value) { return { Kind::Text, std::move(value), {}, 0, false }; }
    static CsvCell of_float(std::optional<double> value) { return { Kind::Float, {}, value, 0, false }; }
    static CsvCell of_int(std::int64_t value) { return { Kind::Int, {}, {}, value, false }; }
    static CsvCell of_bool(bool value) { return { Kind::Bool, {}, {}, 0, value }; }
};

using CsvRow = std::vector<CsvCell>;

struct CsvTable {
    std::vector<std::string> header;
    // Each row exactly as long as its line: readers treat a missing cell as empty.
    std::vector<std::vector<std::string>> rows;
};

// A float cell: empty for a missing value or NaN, "42.0" for a whole number below 1e15 in
// magnitude, otherwise the shortest plain digits that read back ("0.00000025", "inf").
std::string csv_float_cell(std::optional<double> value);
std::string csv_cell_text(CsvCell const& cell);

// The file's text (without the byte-order mark), each line ended by CR LF.
std::string render_csv(std::vector<std::string> const& header, std::vector<CsvRow> const& rows, bool with_header);

// The table of a CSV text (a leading byte-order mark is dropped).
CsvTable parse_csv(std::string_view text);
// "No data" when the file is missing, unreadable, not a regular file or not valid UTF-8.
DataResult<CsvTable> read_csv(std::filesystem::path const& path);

// Creates or replaces the file (parent folders created) through write_file_atomic: mark, header
// line, rows. A failure is an Other carrying the operating system's text; the old file stays.
ErrorOr<void, DataError> write_csv(std::filesystem::path const& path, std::vector<std::string> const& header,
    std::vector<CsvRow> const& rows);
// Adds the rows; the mark and the header line first when the file does not exist yet or is empty
// (left so by a run that stopped between creating and writing it). A failure part-way (a full
// disk) cuts the file back to its length before the call, or removes the file the call created,
// so the file holds whole rows only; the error carries the operating system's text.
ErrorOr<void, DataError> append_csv(std::filesystem::path const& path, std::vector<std::string> const& header,
    std::vector<CsvRow> const& rows);

}
