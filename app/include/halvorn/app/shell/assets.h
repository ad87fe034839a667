#pragma once

// The front end's files, compiled into the program compressed (zlib) and served to the main
// window's web view. The build turns web/dist into a generated table.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

struct EmbeddedAsset {
    std::string_view path; // "index.html", "assets/index-1a2b.js"
    std::string_view mime;
    unsigned char const* data; // zlib stream
    std::size_t compressed_size;
    std::size_t size;
};

struct AssetTable {
    std::span<EmbeddedAsset const> assets;
};

// The page of web/dist (or a small placeholder page when the front end was not built).
AssetTable const& app_assets();

struct LoadedAsset {
    std::string mime;
    std::string bytes;
};

// The file under that path ("" and "/" are the index), decompressed; nothing when absent.
std::optional<LoadedAsset> load_asset(AssetTable const& table, std::string_view path);

}
