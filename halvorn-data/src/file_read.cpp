#include <halvorn/data/file_read.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>

namespace halvorn {

namespace {

DataError file_too_large(std::size_t cap)
{
    return DataError::other("file too large: more than " + size_bound_text(cap));
}

// Why a file of this kind or size is not read; nothing for a regular file within the cap.
std::optional<DataError> refusal(struct stat const& info, std::size_t cap)
{
    if (S_ISDIR(info.st_mode))
        return os_error(EISDIR);
    if (!S_ISREG(info.st_mode))
        return DataError::other(std::string(NOT_A_REGULAR_FILE));
    if (static_cast<std::uint64_t>(info.st_size) > cap)
        return file_too_large(cap);
    return std::nullopt;
}

// Owns the descriptor it is given, so that no early return or exception leaves it open.
class ReadingDescriptor {
public:
    explicit ReadingDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~ReadingDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadingDescriptor(ReadingDescriptor const&) = delete;
    ReadingDescriptor& operator=(ReadingDescriptor const&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

}

DataResult<std::string> read_whole_file(std::filesystem::path const& path)
{
    return read_whole_file(path, DATA_FILE_CAP);
}

DataResult<std::string> read_whole_file(std::filesystem::path const& path, std::size_t cap)
{
    // Looked at before opening: opening a FIFO for reading waits for a writer, and a device may
    // act on the open itself.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return fail(errno == ENOENT ? DataError::no_data() : os_error(errno));
    if (auto refused = refusal(info, cap))
        return fail(std::move(*refused));
    // Something else may have taken the name since: non-blocking, and looked at again once open.
    ReadingDescriptor const file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return fail(errno == ENOENT ? DataError::no_data() : os_error(errno));
    if (::fstat(file.get(), &info) != 0)
        return fail(os_error(errno));
    if (auto refused = refusal(info, cap))
        return fail(std::move(*refused));

    try {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t const got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(os_error(errno));
            if (got == 0)
                break;
            // The size looked at is no bound on what a growing file (or a kernel file, sized 0)
            // yields; the cap is.
            if (static_cast<std::size_t>(got) > cap - bytes.size())
                return fail(file_too_large(cap));
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    } catch (std::bad_alloc const&) {
        return fail(os_error(ENOMEM));
    }
}

DataResult<Json> read_json_document(std::filesystem::path const& path)
{
    auto const bytes = TRY(read_whole_file(path));
    auto document = parse_json(bytes);
    if (document)
        return std::move(*document);
    // parse_json already refused a too-deep text; the depth is looked at again only to say why.
    if (!json_depth_within_bound(bytes))
        return fail(DataError::parse(fmt::format("nested deeper than {} levels", JSON_MAX_DEPTH)));
    return fail(DataError::parse("not valid JSON"));
}

}
