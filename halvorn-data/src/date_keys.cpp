/*
 * Lists an object's keys that parse as ISO dates within an inclusive window, skipping keys that
 * start with an underscore. next_window_date_key advances a caller-held iterator, so repeated
 * calls resume where the last one stopped.
 */
#include <halvorn/data/date_keys.h>

namespace halvorn {

std::optional<std::string> next_window_date_key(nlohmann::json::const_iterator& it,
    nlohmann::json::const_iterator end, Date window_start, Date window_end)
{
    for (; it != end; ++it) {
        std::string const& key = it.key();
        if (key.starts_with("_"))
            continue;
        auto day = parse_iso_date(key);
        if (!day || *day < window_start || *day > window_end)
            continue;
        // Stepping past the match keeps the next call from returning it again.
        ++it;
        return key;
    }
    return std::nullopt;
}

std::vector<std::string> window_date_keys(nlohmann::json const& object, Date window_start, Date window_end)
{
    std::vector<std::string> keys;
    if (!object.is_object())
        return keys;
    auto it = object.cbegin();
    while (auto key = next_window_date_key(it, object.cend(), window_start, window_end))
        keys.push_back(std::move(*key));
    return keys;
}

}
