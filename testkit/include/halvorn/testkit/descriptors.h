#pragma once

#include <cstddef>
#include <filesystem>

namespace halvorn::testkit {

// The process's open descriptors, by listing /proc/self/fd: the same count before and after some
// code shows that it left none open.
std::size_t open_descriptor_count();

// Those of them open on `path`, for a process whose other threads open and close their own.
std::size_t descriptors_open_on(std::filesystem::path const& path);

}
