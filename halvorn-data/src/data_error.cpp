/*
 * Turns DataError values into display text. An errno becomes an Other error with its generic
 * message, and each kind gets its own prefix. The short form cuts the text to 60 characters, and
 * sizes read as whole MiB when they divide exactly.
 */
#include <halvorn/data/data_error.h>

#include <halvorn/core/text.h>

#include <fmt/format.h>

#include <system_error>

namespace halvorn {

DataError os_error(int code)
{
    return DataError::other(std::generic_category().message(code));
}

std::string describe_data_error(DataError const& error)
{
    switch (error.kind) {
    case DataError::Kind::NoData:
        return "No data";
    case DataError::Kind::Http:
        return fmt::format("HTTP {}", error.status);
    case DataError::Kind::Network:
        return fmt::format("network: {}", error.text);
    case DataError::Kind::Parse:
        return fmt::format("parse: {}", error.text);
    case DataError::Kind::Other:
        break;
    }
    return error.text;
}

std::string short_error_text(DataError const& error)
{
    return std::string(truncate_chars(describe_data_error(error), 60));
}

// Example: 3145728 gives 3 MiB, while 1572864 stays 1572864 bytes.
std::string size_bound_text(std::size_t bytes)
{
    constexpr std::size_t mib = std::size_t { 1 } << 20;
    if (bytes >= mib && bytes % mib == 0)
        return fmt::format("{} MiB", bytes / mib);
    return fmt::format("{} bytes", bytes);
}

}
