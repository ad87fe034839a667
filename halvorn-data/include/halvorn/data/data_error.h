#pragma once

// The error value of every data-layer operation, with the one set of texts every caller shows.

#include <halvorn/core/error.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvorn {

struct DataError {
    enum class Kind { NoData, Http, Network, Parse, Other };

    Kind kind = Kind::NoData;
    std::uint16_t status = 0; // Http only
    std::string text;         // Network, Parse and Other

    static DataError no_data() { return {}; }
    static DataError http(std::uint16_t status) { return { Kind::Http, status, {} }; }
    static DataError network(std::string text) { return { Kind::Network, 0, std::move(text) }; }
    static DataError parse(std::string text) { return { Kind::Parse, 0, std::move(text) }; }
    static DataError other(std::string text) { return { Kind::Other, 0, std::move(text) }; }

    bool operator==(DataError const&) const = default;
};

// The system's text for an errno value ("No space left on device"), as an Other error.
DataError os_error(int code);

template<typename T>
using DataResult = ErrorOr<T, DataError>;

// "No data", "HTTP 404", "network: …", "parse: …", or an Other's text unchanged.
std::string describe_data_error(DataError const& error);

// The display text cut to its first 60 characters (code points), for per-ticker failure notes.
std::string short_error_text(DataError const& error);

// A size bound as the error texts name it: "64 MiB" for a whole number of MiB, else "4096 bytes".
std::string size_bound_text(std::size_t bytes);

}
