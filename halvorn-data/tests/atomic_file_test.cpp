/*
 * Tests the guarantees of write_file_atomic. It must replace the target whole and leave no
 * temporary file after success or failure. It must let two threads write one file at once. It must
 * remove temporaries left by dead writers while sparing one still locked by a live process. It
 * must give new files the umask mode, keep the old file on a full disk, and never show a reader a
 * partial file. Leftovers are always checked through temp_files_of(default_temp_path(target)). The
 * live writer is a forked child holding an exclusive flock, and a small mounted file system
 * supplies the full disk.
 */
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string slurp(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process killed with SIGKILL and reaped, at the latest when the test ends.
struct KilledProcess {
    // A pid of zero or below means there is nothing to kill. kill() sets it to zero, so the
    // destructor after an explicit kill neither signals nor waits a second time.
    pid_t pid;
    void kill()
    {
        // waitpid reaps the child before returning, so its flock is gone by the time the next
        // write runs.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    ~KilledProcess() { kill(); }
};
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    fs::path const target = dir.path() / "report.txt";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    ASSERT_TRUE(write_file_atomic(target, "second", { .sync = true }));
    EXPECT_EQ(slurp(target), "second");
    // default_temp_path gives the prefix that temporaries of this target share; an empty list
    // means none was left.
    EXPECT_TRUE(temp_files_of(default_temp_path(target)).empty());

    fs::path const named = dir.path() / "cal.json";
    ASSERT_TRUE(write_file_atomic(named, "{}", { .temp_path = dir.path() / "cal.json.tmp" }));
    EXPECT_EQ(slurp(named), "{}");
    // Exactly the two targets remain: the custom cal.json.tmp temporary is removed as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(WriteFileAtomic, FailuresLeaveNoTemporaryFile)
{
    TempDir dir;
    // No folder for the temporary file: the write cannot start.
    auto const nowhere = write_file_atomic(dir.path() / "missing" / "t.csv", "x");
    ASSERT_FALSE(nowhere);
    // The error text is the system message for ENOENT, since the folder of the target does not
    // exist.
    EXPECT_EQ(nowhere.error(), DataError::other(std::generic_category().message(ENOENT)));

    // The target is a folder: the rename fails and the temporary file goes.
    fs::create_directory(dir.path() / "taken");
    auto const taken = write_file_atomic(dir.path() / "taken", "x");
    ASSERT_FALSE(taken);
    // Renaming a file onto a directory fails with EISDIR, and the temporary that was already
    // written must still be removed.
    EXPECT_EQ(taken.error(), DataError::other(std::generic_category().message(EISDIR)));
    EXPECT_TRUE(temp_files_of(default_temp_path(dir.path() / "taken")).empty());
    // Only the taken folder is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomic, TwoWritersOfOneFileAtOnceBothSucceed)
{
    TempDir dir;
    fs::path const target = dir.path() / "macro_context.csv";
    // The two texts differ in both size and byte, so a file mixed from both writers, or cut short,
    // matches neither.
    std::string const texts[] = { std::string(100000, 'a'), std::string(3000, 'b') };
    std::atomic<int> failed { 0 };
    auto writer = [&](std::string const& text) {
        for (int i = 0; i < 300; ++i)
            failed += write_file_atomic(target, text) ? 0 : 1;
    };
    std::thread first(writer, texts[0]);
    std::thread second(writer, texts[1]);
    first.join();
    second.join();
    EXPECT_EQ(failed, 0);
    std::string const last = slurp(target);
    // The final content must be one whole text. The size is printed only to make a failure
    // readable.
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size() << " bytes";
    EXPECT_TRUE(temp_files_of(default_temp_path(target)).empty());
}

TEST(WriteFileAtomic, TheLeftoversOfAKilledWriteGoWithTheNextWriteOfThatFile)
{
    TempDir dir;
    fs::path const target = dir.path() / "report.txt";
    fs::path const temp = default_temp_path(target);
    auto const leave = [](fs::path const& path) { std::ofstream(path) << "cut"; };
    // A write killed mid-way, one of the fixed name of earlier versions, and names that are not
    // this file's temporaries.
    leave(temp.string() + ".Zq81xP");
    leave(temp);
    // These names come close to the temporary pattern without matching it: a suffix one character
    // short, a trailing extra character, another file's prefix, and no dot before the suffix. All
    // of them must survive.
    char const* const others[] = { "report.txt.tmp.Zq81x", "report.txt.tmp.Zq81xP~", "other.txt.tmp.Zq81xP",
        "report.txt.tmpZq81xP" };
    for (char const* other : others)
        leave(dir.path() / other);
    // A write still running in another process holds its temporary file.
    fs::path const running = temp.string() + ".Rn0001";
    leave(running);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens its own descriptor, takes the exclusive flock, and sleeps until killed. If
    // it cannot lock, it exits, so the parent's polling never sees the lock held and the assertion
    // at the end of the loop fails.
    if (child == 0) {
        int const fd = ::open(running.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    KilledProcess writer { child };
    bool held = false;
    // Polls up to 5000 times, 1 ms apart. A non-blocking exclusive flock on a fresh descriptor
    // fails only while the child holds the lock.
    for (int wait = 0; wait < 5000 && !held; ++wait) {
        int const probe = ::open(running.c_str(), O_RDONLY);
        held = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held);

    ASSERT_TRUE(write_file_atomic(target, "whole"));
    // The killed write's temporary and the fixed-name leftover are removed, but the locked
    // temporary stays.
    EXPECT_EQ(temp_files_of(temp), std::vector<fs::path> { running });
    for (char const* other : others)
        EXPECT_TRUE(fs::exists(dir.path() / other)) << other;

    // kill -9 ends that write; what it left goes with the next write.
    writer.kill();
    ASSERT_TRUE(write_file_atomic(target, "whole again"));
    EXPECT_TRUE(temp_files_of(temp).empty());
    EXPECT_EQ(slurp(target), "whole again");
}

TEST(WriteFileAtomic, ANewFileGetsTheModeOfTheUmask)
{
    TempDir dir;
    fs::path const target = dir.path() / "trade_readiness.csv";
    // umask 027 clears group write and all bits for others. The expected owner rw plus group r,
    // 0640, is what a default 0666 creation mode gives under it.
    mode_t const kept = ::umask(027);
    auto const written = write_file_atomic(target, "x");
    ::umask(kept);
    ASSERT_TRUE(written);
    EXPECT_EQ(fs::status(target).permissions(),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteFileAtomic, OnAFullDiskTheOldFileStaysByteForByte)
{
    TempDir dir;
    // A 64 KiB file system is mounted on the temporary folder. When mounting is not possible, the
    // test is skipped and the reason is reported.
    testkit::SmallFileSystem disk(dir.path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    fs::path const target = dir.path() / "scanner_state_latest.csv";
    ASSERT_TRUE(write_csv(target, { "ticker", "current" }, { { CsvCell::of_text("QQQ"), CsvCell::of_float(501.25) } }));
    std::string const before = slurp(target);
    // The first small CSV fits; after filling the disk, the 50-row rewrite must fail with ENOSPC.
    disk.fill_to_the_brim();

    std::vector<CsvRow> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({ CsvCell::of_text("SPY"), CsvCell::of_float(600.0 + i) });
    auto const full = write_csv(target, { "ticker", "current" }, rows);
    ASSERT_FALSE(full);
    EXPECT_EQ(describe_data_error(full.error()), std::generic_category().message(ENOSPC));
    // The old content must stay byte for byte, and the partly written temporary must be gone.
    EXPECT_EQ(slurp(target), before);
    EXPECT_TRUE(temp_files_of(default_temp_path(target)).empty());
}

TEST(WriteFileAtomic, AReaderNeverSeesACutFile)
{
    TempDir dir;
    fs::path const target = dir.path() / "breadth.csv";
    std::string const small = "header\r\nrow\r\n";
    // The large text is about 200 KB, so a non-atomic replace would often be caught half written.
    std::string const large = "header\r\n" + std::string(200000, 'x') + "\r\n";
    ASSERT_TRUE(write_file_atomic(target, small));
    std::atomic<bool> done { false };
    std::thread writer([&] {
        // Even i writes large and odd i writes small. The reader loops until the writer ends and
        // counts every read that matches neither text.
        for (int i = 0; i < 300; ++i)
            (void)write_file_atomic(target, i % 2 ? small : large);
        done = true;
    });
    int bad = 0;
    while (!done) {
        std::string const seen = slurp(target);
        if (seen != small && seen != large)
            ++bad;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
}
