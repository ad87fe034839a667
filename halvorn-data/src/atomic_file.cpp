#include <halvorn/data/atomic_file.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t UNIQUE_LENGTH = 6;
constexpr std::string_view UNIQUE_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

ErrorOr<void, DataError> write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return fail(os_error(put < 0 ? errno : EIO));
        done += static_cast<std::size_t>(put);
    }
    return {};
}

std::string unique_part()
{
    unsigned char bytes[UNIQUE_LENGTH] {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and a counter still differ between calls of this process, and
        // O_EXCL settles a clash with another one.
        static std::atomic<std::uint64_t> counter { 0 };
        std::uint64_t mixed
            = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(mixed);
            mixed = (mixed >> 8) | (mixed << 56);
            mixed *= 0xBF58476D1CE4E5B9ULL;
        }
    }
    std::string part;
    for (unsigned char byte : bytes)
        part += UNIQUE_LETTERS[byte % UNIQUE_LETTERS.size()];
    return part;
}

bool is_temp_name(std::string_view prefix, std::string_view name)
{
    if (name == prefix)
        return true;
    if (name.size() != prefix.size() + 1 + UNIQUE_LENGTH || !name.starts_with(prefix)
        || name[prefix.size()] != '.')
        return false;
    return name.substr(prefix.size() + 1).find_first_not_of(UNIQUE_LETTERS) == std::string_view::npos;
}

bool same_file(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool still_named(int fd, fs::path const& path)
{
    struct stat held { };
    struct stat named { };
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
}

struct TempFile {
    int fd = -1;
    fs::path path;
};

// A new file of a unique name, created with the umask's mode and locked for as long as it exists
// under that name: the lock tells a running write from the leftover of a dead one.
ErrorOr<TempFile, DataError> create_temp_file(fs::path const& temp_path)
{
    int code = EEXIST;
    for (int attempt = 0; attempt < 64; ++attempt) {
        fs::path path = temp_path;
        path += "." + unique_part();
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            code = errno;
            if (code == EEXIST)
                continue;
            break;
        }
        // Where the file system has no such locks, no clean-up can take the file either.
        bool const locked = ::flock(fd, LOCK_EX) == 0;
        // Another write's clean-up may have taken the name before the lock was held.
        if (locked && !still_named(fd, path)) {
            ::close(fd);
            continue;
        }
        return TempFile { fd, std::move(path) };
    }
    return fail(os_error(code));
}

// Removes the temporary files of `temp_path` that no running write holds.
void remove_leftovers(fs::path const& temp_path)
{
    for (fs::path const& path : temp_files_of(temp_path)) {
        int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held { };
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && still_named(fd, path))
            ::unlink(path.c_str());
        ::close(fd);
    }
}
}

fs::path default_temp_path(fs::path const& target)
{
    fs::path temp = target;
    temp += ".tmp";
    return temp;
}

std::vector<fs::path> temp_files_of(fs::path const& temp_path)
{
    fs::path const folder = temp_path.parent_path();
    std::string const prefix = temp_path.filename().string();
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string const name = it->path().filename().string();
        if (is_temp_name(prefix, name))
            found.push_back(folder / name);
    }
    return found;
}

ErrorOr<void, DataError> write_file_atomic(
    fs::path const& target, std::string_view bytes, AtomicWriteOptions const& options)
{
    fs::path const temp_path = options.temp_path.value_or(default_temp_path(target));
    auto temp = TRY(create_temp_file(temp_path));
    // Unlinked while still locked, so no clean-up takes a name this write is about to drop.
    auto discard = [&](int fd, int code) {
        ::unlink(temp.path.c_str());
        ::close(fd);
        return fail(os_error(code));
    };
    if (auto written = write_all(temp.fd, bytes); !written) {
        ::unlink(temp.path.c_str());
        ::close(temp.fd);
        return fail(written.error());
    }
    if (options.sync && ::fsync(temp.fd) != 0)
        return discard(temp.fd, errno);
    // The lock lives on in this duplicate past the close, whose own error some file systems use
    // to report a failed write, until the rename has taken the name away.
    int const holder = ::dup(temp.fd);
    if (holder < 0)
        return discard(temp.fd, errno);
    if (::close(temp.fd) != 0)
        return discard(holder, errno);
    if (std::rename(temp.path.c_str(), target.c_str()) != 0)
        return discard(holder, errno);
    ::close(holder);
    remove_leftovers(temp_path);
    return {};
}

}
