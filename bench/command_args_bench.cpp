// Reading one command's arguments with many distinct keys, in a record argument (tracked for
// duplicates) and at the top level. Time should grow in step with the key count: 80,000 keys
// about ten times 8,000.

#include <halvorn/app/commands/dispatcher.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace halvorn;

std::string arguments_text(std::int64_t keys, bool in_record)
{
    std::string text = in_record ? R"({"config":{)" : "{";
    for (std::int64_t i = 0; i < keys; ++i) {
        if (i)
            text += ',';
        text += "\"field_" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += in_record ? "}}" : "}";
    return text;
}

void BM_CommandArgsRecordKeys(benchmark::State& state)
{
    std::string const text = arguments_text(state.range(0), true);
    for (auto _ : state) {
        auto args = CommandArgs::parse(text);
        benchmark::DoNotOptimize(args);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommandArgsRecordKeys)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_CommandArgsTopLevelKeys(benchmark::State& state)
{
    std::string const text = arguments_text(state.range(0), false);
    for (auto _ : state) {
        auto args = CommandArgs::parse(text);
        benchmark::DoNotOptimize(args);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommandArgsTopLevelKeys)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The JSON library's own reading of the same record text, for comparison.
void BM_PlainJsonParseRecordKeys(benchmark::State& state)
{
    std::string const text = arguments_text(state.range(0), true);
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainJsonParseRecordKeys)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond);

}
