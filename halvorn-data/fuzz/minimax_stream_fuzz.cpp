// Any bytes as a streamed chat answer, cut into pieces at sizes the input picks: the reader never
// crashes, every delta it hands over has a text, the pieces give what the whole body gives, and
// the UTF-8 decoder's output is what one-go decoding gives.

#include <halvorn/data/minimax_stream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace halvorn;

struct Read {
    std::vector<StreamDelta> deltas;
    bool failed = false;
    StreamOutcome outcome;
};

Read read_in_pieces(std::string_view body, std::string_view sizes)
{
    Read out;
    MinimaxStreamReader reader;
    auto keep = [&](StreamDelta delta) {
        if (delta.content.empty() && delta.reasoning.empty())
            std::abort();
        out.deltas.push_back(std::move(delta));
    };
    std::size_t at = 0;
    for (std::size_t i = 0; at < body.size(); ++i) {
        std::size_t const size = sizes.empty() ? body.size() : 1 + static_cast<unsigned char>(sizes[i % sizes.size()]) % 16;
        auto fed = reader.feed(body.substr(at, size), keep);
        at += size;
        if (!fed) {
            if (fed.error().kind != ModelError::Kind::ModelError)
                std::abort();
            out.failed = true;
            break;
        }
    }
    out.outcome = reader.outcome();
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    // The first up-to-8 bytes choose the piece sizes; the rest is the body.
    std::size_t const head = std::min<std::size_t>(8, input.size());
    auto const sizes = input.substr(0, head);
    auto const body = input.substr(head);

    auto const whole = read_in_pieces(body, {});
    auto const split = read_in_pieces(body, sizes);
    if (whole.failed != split.failed || whole.outcome != split.outcome)
        std::abort();
    if (!whole.failed && whole.deltas != split.deltas)
        std::abort();

    Utf8StreamDecoder decoder;
    std::string decoded;
    std::size_t at = 0;
    for (std::size_t i = 0; at < body.size(); ++i) {
        std::size_t const piece = 1 + static_cast<unsigned char>(sizes.empty() ? 0 : sizes[i % sizes.size()]) % 5;
        decoded += decoder.decode(body.substr(at, piece));
        at += piece;
    }
    if (decoded != valid_utf8(body.substr(0, body.size() - decoder.held_bytes())))
        std::abort();
    return 0;
}
