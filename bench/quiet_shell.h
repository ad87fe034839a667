#pragma once

// A shell for the app's benchmarks: events are made and dropped, no window ever opens.

#include <halvorn/app/shell/shell.h>

#include <benchmark/benchmark.h>

namespace halvorn {

class QuietShell final : public Shell {
public:
    bool emit(std::string_view, std::string payload) override
    {
        benchmark::DoNotOptimize(payload.data());
        return true;
    }
    ErrorOr<void> open_window(WindowSpec) override { return {}; }
    bool has_window(std::string_view) override { return false; }
    void close_window(std::string_view) override { }
    void destroy_window(std::string_view) override { }
};

}
