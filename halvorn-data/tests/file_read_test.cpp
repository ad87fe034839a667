// The whole-file readers over whatever can stand at a data file's path.

#include <halvorn/data/file_read.h>
#include <halvorn/testkit/descriptors.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

// The table checks two readers at once. read_whole_file accepts only a regular file.
// read_json_document fails on the same files with the same texts, and also fails when the bytes
// read do not parse.
TEST(ReadWholeFile, OnlyARegularFileIsReadEverythingElseIsAnErrorValue)
{
    TempDir dir;
    std::ofstream(dir.path() / "file.json", std::ios::binary) << "{\"a\":[1]}";
    testkit::place_odd_file(dir.path() / "folder.json", testkit::OddFile::Folder);
    testkit::place_odd_file(dir.path() / "fifo.json", testkit::OddFile::Fifo);
    // The link points at the FIFO and is expected to fail exactly as the FIFO does, rather than
    // being read through.
    fs::create_symlink(dir.path() / "fifo.json", dir.path() / "link.json");
    // A hundred thousand nested arrays are plain bytes to the file reader, but they pass the JSON
    // reader's depth limit of 512 levels.
    std::ofstream(dir.path() / "deep.json") << testkit::nested_json_arrays(100'000);
    std::ofstream(dir.path() / "typo.json") << "{\"a\":}";

    struct Case {
        char const* name;
        std::string file_error; // describe_data_error of read_whole_file; empty: read
        std::string json_error; // the same of read_json_document
    };
    Case const cases[] = {
        { "file.json", "", "" },
        { "missing.json", "No data", "No data" },
        { "folder.json", "Is a directory", "Is a directory" },
        { "fifo.json", "not a regular file", "not a regular file" },
        { "link.json", "not a regular file", "not a regular file" },
        { "deep.json", "", "parse: nested deeper than 512 levels" },
        { "typo.json", "", "parse: not valid JSON" },
    };
    for (auto const& c : cases) {
        auto const bytes = read_whole_file(dir.path() / c.name);
        auto const document = read_json_document(dir.path() / c.name);
        // An empty expected text means success; a failure is compared through its display text,
        // with the file name streamed so a mismatch says which case failed.
        EXPECT_EQ(bytes ? "" : describe_data_error(bytes.error()), c.file_error) << c.name;
        EXPECT_EQ(document ? "" : describe_data_error(document.error()), c.json_error) << c.name;
    }
    EXPECT_EQ(read_whole_file(dir.path() / "file.json").value(), "{\"a\":[1]}");
    EXPECT_EQ(read_json_document(dir.path() / "file.json").value(), Json::parse("{\"a\":[1]}"));
}

TEST(ReadWholeFile, AFileOverTheCapIsAnErrorValueAndNoDescriptorStaysOpen)
{
    TempDir dir;
    // 4 << 40 bytes is 4 TiB, but as a sparse file it takes almost no disk. Its reported size
    // alone is far past the public reader's 256 MiB cap, so the read must fail without reading the
    // bytes.
    testkit::place_sparse_file(dir.path() / "premarket_prep_20260310.csv", std::uintmax_t { 4 } << 40);
    std::size_t constexpr CAP = 4096;
    // Exactly CAP bytes must still be read, and CAP + 1 must fail, so the cap is the largest size
    // accepted.
    std::ofstream(dir.path() / "at_cap.csv", std::ios::binary) << std::string(CAP, 'a');
    std::ofstream(dir.path() / "over_cap.csv", std::ios::binary) << std::string(CAP + 1, 'a');

    struct Case {
        char const* name;
        fs::path path;
        std::optional<std::size_t> cap; // none: the public reader and its real cap
        std::string error;              // describe_data_error; empty: the file's bytes
        std::size_t bytes = 0;          // how many were read
    };
    // A kernel file is sized 0 and yields more as it is read, as a file growing under the reader does.
    Case const cases[] = {
        { "4 TB sparse file", dir.path() / "premarket_prep_20260310.csv", std::nullopt,
            "file too large: more than 256 MiB" },
        { "at the cap", dir.path() / "at_cap.csv", CAP, "", CAP },
        { "a byte over the cap", dir.path() / "over_cap.csv", CAP, "file too large: more than 4096 bytes" },
        { "grows past the cap while read", "/proc/self/status", 64, "file too large: more than 64 bytes" },
    };
    for (auto const& c : cases) {
        // Counting open descriptors before and after each read shows the file is closed on every
        // path, failures included.
        std::size_t const open_before = testkit::open_descriptor_count();
        // The result is seeded with an error so that only a successful assignment inside
        // EXPECT_NO_THROW can replace it.
        DataResult<std::string> read = fail(DataError::no_data());
        EXPECT_NO_THROW(read = c.cap ? read_whole_file(c.path, *c.cap) : read_whole_file(c.path)) << c.name;
        EXPECT_EQ(testkit::open_descriptor_count(), open_before) << c.name;
        EXPECT_EQ(read ? "" : describe_data_error(read.error()), c.error) << c.name;
        EXPECT_EQ(read ? read->size() : 0, c.bytes) << c.name;
    }

    // What a kernel file yields within the cap is read whole, though its size says 0.
    auto const status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status);
    // The first line and a later memory line are both present, so reading went on past the
    // reported size of 0.
    EXPECT_TRUE(status->starts_with("Name:"));
    EXPECT_NE(status->find("\nVmRSS:"), std::string::npos);
}
