#pragma once

// The language-model service's streamed answers, in its real shape: one "data:" line of a
// chat-completion chunk per piece, the finish reason on the last chunk, then "data: [DONE]".

#include <halvorn/testkit/fake_server.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvorn::test {

// One chunk whose first choice carries `delta`, and the finish reason when given.
inline std::string model_data_line(nlohmann::json const& delta, std::optional<std::string> finish = std::nullopt)
{
    nlohmann::json choice { { "index", 0 }, { "delta", delta } };
    if (finish)
        choice["finish_reason"] = *finish;
    return "data: " + nlohmann::json { { "choices", nlohmann::json::array({ choice }) } }.dump() + "\n\n";
}

// One streamed answer at once: the reasoning piece when given, each text a content piece, then the
// finish reason and [DONE].
inline testkit::FakeResponse model_answer(std::vector<std::string> const& contents, std::string const& finish = "stop",
    std::string const& reasoning = "")
{
    using std::chrono::milliseconds;
    std::vector<testkit::StreamPiece> pieces;
    if (!reasoning.empty())
        pieces.push_back({ milliseconds(0), model_data_line({ { "reasoning_content", reasoning } }) });
    for (auto const& text : contents)
        pieces.push_back({ milliseconds(0), model_data_line({ { "content", text } }) });
    pieces.push_back({ milliseconds(0), model_data_line(nlohmann::json::object(), finish) + "data: [DONE]\n\n" });
    return testkit::FakeResponse::stream(std::move(pieces));
}

}
