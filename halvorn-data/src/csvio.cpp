#include <halvorn/data/csvio.h>

#include <halvorn/data/atomic_file.h>
#include <halvorn/data/file_read.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;

DataRoot OUTPUT_ROOT;

bool DataRoot::set(fs::path root)
{
    std::lock_guard lock(m_mutex);
    if (m_root)
        return false;
    m_root = std::move(root);
    return true;
}

std::optional<fs::path> DataRoot::get() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

fs::path output_dir_from(std::optional<fs::path> const& root, std::optional<fs::path> const& working_dir)
{
    if (root)
        return *root / "output";
    fs::path const start = working_dir.value_or(fs::path("."));
    fs::path dir = start;
    for (int level = 0; level < 4; ++level) {
        std::error_code ec;
        if (fs::is_regular_file(dir / "SPEC.md", ec))
            return dir / "output";
        fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir)
            break;
        dir = std::move(parent);
    }
    return start / "output";
}

fs::path output_dir()
{
    if (auto root = OUTPUT_ROOT.get())
        return *root / "output";
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return output_dir_from(std::nullopt, ec ? std::nullopt : std::optional<fs::path>(std::move(cwd)));
}

fs::path data_root_of(fs::path const& output_folder)
{
    fs::path parent = output_folder.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

fs::path data_root()
{
    return data_root_of(output_dir());
}

fs::path data_dir()
{
    return data_root() / "data";
}

std::optional<DatedCsv> latest_dated_csv(fs::path const& folder, std::string_view prefix)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<DatedCsv> best;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::string const name = valid_utf8(it->path().filename().native());
        if (name.size() != prefix.size() + 1 + 12 || !name.starts_with(prefix) || name[prefix.size()] != '_'
            || !name.ends_with(".csv"))
            continue;
        std::string_view const digits = std::string_view(name).substr(prefix.size() + 1, 8);
        bool all_digits = true;
        for (char c : digits)
            all_digits = all_digits && c >= '0' && c <= '9';
        if (!all_digits)
            continue;
        if (!best || digits > std::string_view(best->date))
            best = DatedCsv { folder / it->path().filename(), std::string(digits) };
    }
    return best;
}

std::string csv_float_cell(std::optional<double> value)
{
    if (!value || std::isnan(*value))
        return {};
    double const x = *value;
    std::string text = float_text(x);
    // float_text keeps one decimal on whole numbers up to 1e16; a cell does so only below 1e15.
    if (std::isfinite(x) && std::fabs(x) >= 1e15 && x == std::trunc(x) && text.ends_with(".0"))
        text.resize(text.size() - 2);
    return text;
}

std::string csv_cell_text(CsvCell const& cell)
{
    switch (cell.kind) {
    case CsvCell::Kind::Float:
        return csv_float_cell(cell.number);
    case CsvCell::Kind::Int:
        return std::to_string(cell.integer);
    case CsvCell::Kind::Bool:
        return cell.flag ? "True" : "False";
    case CsvCell::Kind::Text:
        break;
    }
    if (cell.text.find_first_of(",\"\n") == std::string::npos)
        return cell.text;
    std::string quoted = "\"";
    for (char c : cell.text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string render_csv(std::vector<std::string> const& header, std::vector<CsvRow> const& rows, bool with_header)
{
    std::string out;
    auto join = [&out](auto const& cells, auto&& text_of) {
        bool first = true;
        for (auto const& cell : cells) {
            if (!first)
                out += ',';
            first = false;
            out += text_of(cell);
        }
        out += "\r\n";
    };
    if (with_header)
        join(header, [](std::string const& name) -> std::string const& { return name; });
    for (auto const& row : rows)
        join(row, [](CsvCell const& cell) { return csv_cell_text(cell); });
    return out;
}

CsvTable parse_csv(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;

    auto end_row = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        // A blank line (or one holding only "") leaves nothing behind.
        if (!(row.size() == 1 && row.front().empty()))
            lines.push_back(std::move(row));
        row.clear();
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
                continue;
            }
            quoted = false; // the next character, if any, is read as outside quotes
            continue;
        }
        switch (c) {
        case ',':
            row.push_back(std::move(cell));
            cell.clear();
            break;
        case '\n':
            end_row();
            break;
        case '\r':
            break;
        case '"':
            if (cell.empty())
                quoted = true;
            else
                cell += c;
            break;
        default:
            cell += c;
        }
    }
    if (!cell.empty() || !row.empty())
        end_row();

    CsvTable table;
    if (!lines.empty()) {
        table.header = std::move(lines.front());
        table.rows.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
    }
    return table;
}

DataResult<CsvTable> read_csv(fs::path const& path)
{
    auto const text = read_whole_file(path);
    if (!text || valid_utf8(*text) != *text)
        return fail(DataError::no_data());
    return parse_csv(*text);
}

namespace {

ErrorOr<void, DataError> create_parent(fs::path const& path)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    if (ec)
        return fail(DataError::other(ec.message()));
    return {};
}

}

ErrorOr<void, DataError> write_csv(fs::path const& path, std::vector<std::string> const& header,
    std::vector<CsvRow> const& rows)
{
    TRY(create_parent(path));
    return write_file_atomic(path, "\xEF\xBB\xBF" + render_csv(header, rows, true));
}

ErrorOr<void, DataError> append_csv(fs::path const& path, std::vector<std::string> const& header,
    std::vector<CsvRow> const& rows)
{
    TRY(create_parent(path));
    // Whether this append creates the file decides how a failure is undone.
    bool created = false;
    // Non-blocking: opening a FIFO for writing would wait for a reader.
    int constexpr flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.c_str(), flags);
    }
    // ENXIO: a FIFO without a reader (or a socket), which a blocking open would have waited on.
    if (fd < 0)
        return fail(errno == ENXIO ? DataError::other(std::string(NOT_A_REGULAR_FILE)) : os_error(errno));
    // A file left empty by an earlier run that stopped before writing still needs its header.
    struct stat info {};
    int const looked = ::fstat(fd, &info);
    if (looked != 0 || !S_ISREG(info.st_mode)) {
        DataError error = looked != 0 ? os_error(errno) : DataError::other(std::string(NOT_A_REGULAR_FILE));
        ::close(fd);
        if (created)
            ::unlink(path.c_str());
        return fail(std::move(error));
    }
    // A failure part-way (a full disk) must not leave a half row for the next append to be glued
    // onto: the file goes back to its length before this append, or away if this append made it.
    auto undo = [&](int code) {
        if (created)
            ::unlink(path.c_str());
        else if (::ftruncate(fd, info.st_size) != 0) {
            // Nothing more can be done; the write's own error is the one to report.
        }
        ::close(fd);
        return fail(os_error(code));
    };
    bool const is_new = info.st_size == 0;
    std::string const text = render_csv(header, rows, is_new);
    std::string const bytes = is_new ? "\xEF\xBB\xBF" + text : text;
    // Mark, header and lines go out together at once, not held in a buffer until the close.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return undo(put < 0 ? errno : EIO);
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) {
        // Some file systems report a failed write only at the close.
        int const code = errno;
        if (created)
            ::unlink(path.c_str());
        else if (::truncate(path.c_str(), info.st_size) != 0) {
            // As above: the close's error is the one to report.
        }
        return fail(os_error(code));
    }
    return {};
}

}
