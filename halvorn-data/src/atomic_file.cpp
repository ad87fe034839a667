#include <halvorn/data/atomic_file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;

namespace {

DataError system_error_text(int code) { return DataError::other(std::generic_category().message(code)); }

ErrorOr<void, DataError> write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail(system_error_text(put < 0 ? errno : EIO));
        done += static_cast<std::size_t>(put);
    }
    return {};
}

}

fs::path default_temp_path(fs::path const& target)
{
    fs::path temp = target;
    temp += ".tmp";
    return temp;
}

ErrorOr<void, DataError> write_file_atomic(fs::path const& target, std::string_view bytes, AtomicWriteOptions const& options)
{
    fs::path const temp = options.temp_path.value_or(default_temp_path(target));
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(system_error_text(errno));
    auto discard = [&](int code) {
        ::unlink(temp.c_str());
        return fail(system_error_text(code));
    };
    if (auto written = write_all(fd, bytes); !written) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(written.error());
    }
    if (options.sync && ::fsync(fd) != 0) {
        int const code = errno;
        ::close(fd);
        return discard(code);
    }
    if (::close(fd) != 0)
        return discard(errno);
    if (std::rename(temp.c_str(), target.c_str()) != 0)
        return discard(errno);
    return {};
}

}
