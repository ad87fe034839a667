#include <halvorn/data/atomic_file.h>
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/small_fs.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

std::string slurp(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    fs::path const target = dir.path() / "report.txt";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    ASSERT_TRUE(write_file_atomic(target, "second", { .sync = true }));
    EXPECT_EQ(slurp(target), "second");
    EXPECT_FALSE(fs::exists(default_temp_path(target)));

    fs::path const named = dir.path() / "cal.json";
    ASSERT_TRUE(write_file_atomic(named, "{}", { .temp_path = dir.path() / "cal.json.tmp" }));
    EXPECT_EQ(slurp(named), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(WriteFileAtomic, FailureKeepsTheOldFileByteForByte)
{
    TempDir dir;
    fs::path const target = dir.path() / "scanner_state_latest.csv";
    ASSERT_TRUE(write_csv(target, { "ticker" }, { { CsvCell::of_text("QQQ") } }));
    std::string const before = slurp(target);

    // A folder on the temporary name: the write cannot start.
    fs::create_directory(default_temp_path(target));
    auto blocked = write_csv(target, { "ticker" }, { { CsvCell::of_text("SPY") } });
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, DataError::Kind::Other);
    EXPECT_EQ(slurp(target), before);
    fs::remove(default_temp_path(target));

    // The target is a folder: the rename fails and the temporary file goes.
    fs::create_directory(dir.path() / "taken");
    EXPECT_FALSE(write_file_atomic(dir.path() / "taken", "x"));
    EXPECT_FALSE(fs::exists(default_temp_path(dir.path() / "taken")));
}

TEST(WriteFileAtomic, OnAFullDiskTheOldFileStaysByteForByte)
{
    TempDir dir;
    testkit::SmallFileSystem disk(dir.path(), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    fs::path const target = dir.path() / "scanner_state_latest.csv";
    ASSERT_TRUE(write_csv(target, { "ticker", "current" }, { { CsvCell::of_text("QQQ"), CsvCell::of_float(501.25) } }));
    std::string const before = slurp(target);
    disk.fill_to_the_brim();

    std::vector<CsvRow> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({ CsvCell::of_text("SPY"), CsvCell::of_float(600.0 + i) });
    auto const full = write_csv(target, { "ticker", "current" }, rows);
    ASSERT_FALSE(full);
    EXPECT_EQ(describe_data_error(full.error()), std::generic_category().message(ENOSPC));
    EXPECT_EQ(slurp(target), before);
    EXPECT_FALSE(fs::exists(default_temp_path(target)));
}

TEST(WriteFileAtomic, AReaderNeverSeesACutFile)
{
    TempDir dir;
    fs::path const target = dir.path() / "breadth.csv";
    std::string const small = "header\r\nrow\r\n";
    std::string const large = "header\r\n" + std::string(200000, 'x') + "\r\n";
    ASSERT_TRUE(write_file_atomic(target, small));
    std::atomic<bool> done { false };
    std::thread writer([&] {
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
