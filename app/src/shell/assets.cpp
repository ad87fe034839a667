/*
 * Looks up a path in a table of zlib-compressed assets and inflates the matching entry, returning
 * it with its MIME type.
 */
#include <halvorn/app/shell/assets.h>

#include <zlib.h>

namespace halvorn {

std::optional<LoadedAsset> load_asset(AssetTable const& table, std::string_view path)
{
    // Example: "/" and "" both become "index.html", and "//app.js" becomes "app.js".
    while (path.starts_with('/'))
        path.remove_prefix(1);
    if (path.empty())
        path = "index.html";
    for (auto const& asset : table.assets) {
        if (asset.path != path)
            continue;
        std::string bytes(asset.size, '\0');
        uLongf size = static_cast<uLongf>(asset.size);
        // The buffer holds exactly the recorded size; corrupt data or a size that differs gives
        // nothing, and a later entry with the same path is not tried.
        if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, asset.data,
                static_cast<uLong>(asset.compressed_size))
                != Z_OK
            || size != asset.size)
            return std::nullopt;
        return LoadedAsset { std::string(asset.mime), std::move(bytes) };
    }
    return std::nullopt;
}

}
