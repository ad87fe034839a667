#include <halvorn/data/file_read.h>

#include <fstream>
#include <iterator>

namespace halvorn {

std::optional<std::string> read_whole_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<Json> read_json_document(std::filesystem::path const& path)
{
    auto const bytes = read_whole_file(path);
    if (!bytes)
        return std::nullopt;
    return parse_json(*bytes);
}

}
