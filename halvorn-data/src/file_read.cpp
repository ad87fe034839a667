#include <halvorn/data/file_read.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace halvorn {

namespace {

// Why a file of this kind is not read; nothing for a regular file.
std::optional<DataError> not_regular(struct stat const& info)
{
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return os_error(EISDIR);
    return DataError::other(std::string(NOT_A_REGULAR_FILE));
}

}

DataResult<std::string> read_whole_file(std::filesystem::path const& path)
{
    // Looked at before opening: opening a FIFO for reading waits for a writer, and a device may
    // act on the open itself.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return fail(errno == ENOENT ? DataError::no_data() : os_error(errno));
    if (auto refused = not_regular(info))
        return fail(std::move(*refused));
    // Something else may have taken the name since: non-blocking, and looked at again once open.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT ? DataError::no_data() : os_error(errno));
    auto closing = [fd](DataError error) {
        ::close(fd);
        return fail(std::move(error));
    };
    if (::fstat(fd, &info) != 0)
        return closing(os_error(errno));
    if (auto refused = not_regular(info))
        return closing(std::move(*refused));

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return closing(os_error(errno));
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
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
