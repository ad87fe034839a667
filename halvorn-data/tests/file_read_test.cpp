// The whole-file readers over whatever can stand at a data file's path.

#include <halvorn/data/file_read.h>
#include <halvorn/testkit/odd_files.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace halvorn;
using halvorn::testkit::TempDir;
namespace fs = std::filesystem;

TEST(ReadWholeFile, OnlyARegularFileIsReadEverythingElseIsAnErrorValue)
{
    TempDir dir;
    std::ofstream(dir.path() / "file.json", std::ios::binary) << "{\"a\":[1]}";
    testkit::place_odd_file(dir.path() / "folder.json", testkit::OddFile::Folder);
    testkit::place_odd_file(dir.path() / "fifo.json", testkit::OddFile::Fifo);
    fs::create_symlink(dir.path() / "fifo.json", dir.path() / "link.json");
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
        EXPECT_EQ(bytes ? "" : describe_data_error(bytes.error()), c.file_error) << c.name;
        EXPECT_EQ(document ? "" : describe_data_error(document.error()), c.json_error) << c.name;
    }
    EXPECT_EQ(read_whole_file(dir.path() / "file.json").value(), "{\"a\":[1]}");
    EXPECT_EQ(read_json_document(dir.path() / "file.json").value(), Json::parse("{\"a\":[1]}"));
}
