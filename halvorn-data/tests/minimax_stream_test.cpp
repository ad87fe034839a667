/*
 * Drives stream_minimax_chat against a local fake server that replays scripted response pieces
 * with pauses between them. The tests check the request sent, the deltas handed to the callback,
 * and the final outcome or error text. Each fixture run registers one response for the chat path,
 * then streams with the shared cancel flag and a recorder that stores each delta after an optional
 * hook sees it. Short connect and stall timeouts keep the timeout cases under a second. The last
 * test feeds MinimaxStreamReader directly to show that where the input is split does not change
 * its output.
 */
#include <halvorn/data/minimax_stream.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

#include <thread>

using namespace halvorn;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using halvorn::testkit::StreamPiece;
using namespace std::chrono_literals;

namespace {

// A recognisable key, longer than the eight bytes redaction needs, so any echo of it in an error
// shows whether it was masked.
constexpr char MARKER_KEY[] = "sk-marker-0123456789abcdef";

// One "data: {...}" line of a chat stream.
std::string data_line(Json const& delta, std::optional<std::string> finish = std::nullopt)
{
    // finish_reason is set only when given, so passing "" still sends an empty reason, which one
    // scripted case relies on.
    Json choice = { { "index", 0 }, { "delta", delta } };
    if (finish)
        choice["finish_reason"] = *finish;
    return "data: " + dump_json(Json { { "id", "c1" }, { "choices", Json::array({ choice }) } }) + "\n";
}

std::string content_line(std::string const& text) { return data_line({ { "content", text } }); }

// Each piece waits 20 ms before its bytes are sent unless told otherwise.
StreamPiece piece(std::string bytes, std::chrono::milliseconds pause = 20ms) { return { pause, std::move(bytes) }; }

struct Streamed {
    std::vector<StreamDelta> deltas;
    ErrorOr<StreamOutcome, ModelError> result;
    // Collapses the result to "ok" or the error's display text, so comparisons and assertion
    // messages work on one string.
    std::string text() const { return result ? std::string("ok") : describe_model_error(result.error()); }
};

struct MinimaxStream : ::testing::Test {
    FakeServer server;
    MinimaxSettings settings;
    std::atomic<bool> cancel { false };
    std::vector<Json> messages = { { { "role", "system" }, { "content", "be brief" } },
        { { "role", "user" }, { "content", "hi — there" } } };

    MinimaxStream()
    {
        settings.base_url = server.base_url();
        // The 300 ms stall bound is far below the 3 s holds and header delays in the timeout
        // cases, and the "no data received" text quotes it.
        settings.stream_connect_timeout = 500ms;
        settings.stream_stall_timeout = 300ms;
    }

    Streamed run(FakeResponse response, std::string_view key = MARKER_KEY,
        std::function<void(StreamDelta const&)> also = {})
    {
        server.on("POST", MINIMAX_CHAT_PATH, std::move(response));
        return run_only(key, std::move(also));
    }

    Streamed run_only(std::string_view key = MARKER_KEY, std::function<void(StreamDelta const&)> also = {})
    {
        // The StreamOutcome is only an initial value that the call's result overwrites.
        Streamed out { {}, StreamOutcome {} };
        // The hook runs before the delta is stored, so a hook that sets cancel acts after that
        // delta is already on its way to being recorded. The 8192 here is the max_tokens the
        // request test expects.
        out.result = stream_minimax_chat(settings, key, messages, [&](StreamDelta delta) {
            if (also)
                also(delta);
            out.deltas.push_back(std::move(delta));
        }, cancel, 8192);
        return out;
    }
};

}

TEST_F(MinimaxStream, SendsTheStreamingRequest)
{
    auto got = run(FakeResponse::stream({ piece(content_line("ok")) }));
    ASSERT_TRUE(got.result) << got.text();
    ASSERT_EQ(server.request_count(), 1u);
    auto const request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/text/chatcompletion_v2");
    EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + MARKER_KEY);
    EXPECT_EQ(request.header("content-type"), "application/json");
    auto const body = Json::parse(request.body);
    // Json equality treats 8192 and 8192.0 as equal, so the next line separately checks that
    // max_tokens went out as an integer.
    EXPECT_EQ(body, Json({ { "model", "MiniMax-M3" }, { "messages", messages }, { "stream", true }, { "max_tokens", 8192 } }));
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
}

TEST_F(MinimaxStream, ScriptedBodiesGiveTheirCallbacksAndOutcome)
{
    std::string const split = content_line("a\u2014b");
    // dash is the offset of the em dash's first byte. Cutting at dash + 2 leaves that character's
    // last byte for the second piece, so the reader must hold a partial UTF-8 sequence across
    // pieces.
    auto const dash = split.find("\xE2\x80\x94");
    struct Case {
        std::string name;
        std::vector<StreamPiece> pieces;
        std::vector<StreamDelta> deltas;
        StreamOutcome outcome;
    };
    // Each delta is {content, reasoning} and each outcome is {content, reasoning, finish reason}.
    // CR LF and "data:" without a space are accepted, and [DONE] does not stop reading. Non-data
    // lines and malformed JSON are skipped. When reasoning_content is not a string, reasoning is
    // read instead. A piece with no text gives no delta. An empty finish reason leaves "length" in
    // place, while a later non-empty one replaces it. A body with no data line succeeds with an
    // empty outcome.
    std::vector<Case> const cases = {
        { "em dash split between pieces", { piece(split.substr(0, dash + 2)), piece(split.substr(dash + 2)) },
            { { "a\u2014b", "" } }, { "a\u2014b", "", std::nullopt } },
        { "CR LF, no space after data:, [DONE] mid-body, non-data lines",
            { piece("event: message\r\n: keep-alive\r\n\r\ndata:{\"choices\":[{\"delta\":{\"content\":\"one\"}}]}\r\n"),
                piece("data: [DONE]\n" + content_line(" two") + "id: 7\nretry: 10\n") },
            { { "one", "" }, { " two", "" } }, { "one two", "", std::nullopt } },
        { "malformed JSON is passed over", { piece("data: {\"choices\": [\n" + content_line("next") + "data: nope\n") },
            { { "next", "" } }, { "next", "", std::nullopt } },
        { "both texts in one piece, reasoning fallback, finish-reason-only piece",
            { piece(data_line({ { "content", "x" }, { "reasoning_content", "why" } })),
                piece(data_line({ { "reasoning_content", 5 }, { "reasoning", " so" } })),
                piece(data_line(Json::object(), "length") + data_line({ { "content", "" } }, "")) },
            { { "x", "why" }, { "", " so" } }, { "x", "why so", "length" } },
        { "a later finish reason replaces an earlier one",
            { piece(data_line({ { "content", "a" } }, "length")), piece(data_line(Json::object(), "stop")) },
            { { "a", "" } }, { "a", "", "stop" } },
        { "an unfinished last line is dropped", { piece(content_line("kept") + content_line("lost").substr(0, 40)) },
            { { "kept", "" } }, { "kept", "", std::nullopt } },
        { "a complete last line without its line feed is dropped too",
            { piece(content_line("kept")), piece(content_line("lost").substr(0, content_line("lost").size() - 1)) },
            { { "kept", "" } }, { "kept", "", std::nullopt } },
        { "invalid bytes become U+FFFD; bytes held at the end are dropped",
            { piece("data: {\"choices\":[{\"delta\":{\"content\":\"\xFF!\"}}]}\n\xE2\x80") },
            { { "\uFFFD!", "" } }, { "\uFFFD!", "", std::nullopt } },
        { "no data line at all", { piece(": nothing\n\n") }, {}, {} },
        { "an empty body", {}, {}, {} },
    };
    // Each case re-registers its response on the same server before streaming.
    for (auto const& c : cases) {
        auto got = run(FakeResponse::stream(c.pieces));
        ASSERT_TRUE(got.result) << c.name << ": " << got.text();
        EXPECT_EQ(got.deltas, c.deltas) << c.name;
        EXPECT_EQ(*got.result, c.outcome) << c.name;
    }
}

TEST_F(MinimaxStream, EveryFailureHasItsDisplayText)
{
    // The first 300 characters are all 'a', so the cut at 300 shows in the expected text.
    std::string const thousand = std::string(600, 'a') + std::string(400, 'b');
    auto error_object = "data: " + dump_json(Json { { "base_resp", { { "status_code", 1004 }, { "status_msg", "login fail" } } } }) + "\n";
    auto stalled = FakeResponse::stream({ piece(content_line("before")) });
    stalled.hold_open = 3s;
    auto silent = FakeResponse::json(Json::object());
    silent.delay_before_headers = 3s;
    auto cut = FakeResponse::stream({ piece(content_line("before")) });
    cut.cut_after_pieces = true;

    struct Case {
        std::string name;
        FakeResponse response;
        std::string text;
        std::vector<StreamDelta> deltas;
    };
    std::vector<Case> cases;
    // 401 and 403 map to bad_key, and any other failing status maps to model_error with the status
    // phrase. The key inside the body prints as three bullets.
    cases.push_back({ "401", FakeResponse::text("invalid api key " + std::string(MARKER_KEY), 401),
        "bad_key: invalid api key \u2022\u2022\u2022", {} });
    cases.push_back({ "403 with a 1,000-character body", FakeResponse::text(thousand, 403),
        "bad_key: " + thousand.substr(0, 300), {} });
    cases.push_back({ "429", FakeResponse::text("{\"error\":\"slow down\"}", 429),
        "model_error: HTTP 429 Too Many Requests: {\"error\":\"slow down\"}", {} });
    cases.push_back({ "500 with an empty body", FakeResponse::status_only(500), "model_error: HTTP 500 Internal Server Error: ", {} });
    // 599 has no standard reason phrase, so the text shows "<unknown status code>" where the
    // phrase goes.
    cases.push_back({ "a status without a phrase", FakeResponse::text("odd", 599), "model_error: HTTP 599 <unknown status code>: odd", {} });
    // A base_resp error object inside the stream ends it with model_error. Deltas sent before it
    // stay delivered, and the piece after it is never turned into a delta.
    cases.push_back({ "an error object after earlier pieces",
        FakeResponse::stream({ piece(content_line("first")), piece(error_object), piece(content_line("never")) }),
        "model_error: MiniMax: login fail", { { "first", "" } } });
    auto echo = "data: " + dump_json(Json { { "base_resp", { { "status_code", 2049 }, { "status_msg", std::string("bad key ") + MARKER_KEY } } } }) + "\n";
    cases.push_back({ "an error object echoing the key", FakeResponse::stream({ piece(echo) }),
        "model_error: MiniMax: bad key \u2022\u2022\u2022", {} });
    // The stall case has already delivered "before" when 300 ms pass without data. The silent case
    // never sends headers and gets a different text.
    cases.push_back({ "a stall", stalled, "timeout: stream stalled", { { "before", "" } } });
    cases.push_back({ "no status within the stall bound", silent, "timeout: no data received for 300 milliseconds", {} });
    for (auto& c : cases) {
        auto got = run(c.response);
        ASSERT_FALSE(got.result) << c.name;
        EXPECT_EQ(got.text(), c.text) << c.name;
        EXPECT_EQ(got.deltas, c.deltas) << c.name;
    }

    auto broken = run(cut);
    ASSERT_FALSE(broken.result);
    // A connection cut mid-body gives StreamError, and only the kind is compared because the text
    // is not fixed.
    EXPECT_EQ(broken.result.error().kind, ModelError::Kind::StreamError) << broken.text();
    EXPECT_EQ(broken.deltas, std::vector<StreamDelta>({ { "before", "" } }));

    // Nothing listens on loopback port 1, so the connection is refused, and only the start of the
    // message is compared.
    settings.base_url = "http://127.0.0.1:1";
    auto refused = run_only();
    ASSERT_FALSE(refused.result);
    EXPECT_TRUE(refused.text().starts_with("stream_error: Failed to connect to 127.0.0.1 port 1")) << refused.text();

    // A key of only whitespace gives missing_key even though the server is unreachable, so the key
    // is checked before any connection.
    auto blank = run_only(" \t\n");
    EXPECT_EQ(blank.text(), "missing_key");
}

TEST_F(MinimaxStream, TheKeyIsMaskedBeforeTheBodyIsCut)
{
    // The key straddles character 300: masking after the cut would show its first characters.
    std::string const body = std::string(290, 'x') + MARKER_KEY + " rest";
    auto got = run(FakeResponse::text(body, 403));
    ASSERT_FALSE(got.result);
    auto const detail = got.result.error().text;
    // " rest" survives intact, so the masked body is not cut here.
    EXPECT_EQ(detail, std::string(290, 'x') + "\u2022\u2022\u2022" + " rest");
    EXPECT_EQ(detail.find(std::string(MARKER_KEY).substr(0, 6)), std::string::npos);

    // The 500 path, which yields model_error, masks the key in the same way.
    auto echoed = run(FakeResponse::text(std::string(400, 'y') + MARKER_KEY, 500));
    EXPECT_EQ(echoed.text().find("sk-marker"), std::string::npos);
}

TEST_F(MinimaxStream, CancelIsSeenBeforeEachWait)
{
    testing::internal::CaptureStderr();
    // The hook sets cancel once "one" arrives, and the check before the next wait ends the stream
    // as aborted before "two" is read.
    auto between = run(FakeResponse::stream({ piece(content_line("one")), piece(content_line("two"), 100ms) }), MARKER_KEY,
        [&](StreamDelta const&) { cancel.store(true); });
    EXPECT_EQ(between.text(), "aborted");
    EXPECT_EQ(between.deltas, std::vector<StreamDelta>({ { "one", "" } }));

    // Set before the request: a success status ends in aborted, a failure status keeps its own error.
    auto before = run(FakeResponse::stream({ piece(content_line("one")) }));
    EXPECT_EQ(before.text(), "aborted");
    EXPECT_TRUE(before.deltas.empty());
    auto refused = run(FakeResponse::text("no", 401));
    EXPECT_EQ(refused.text(), "bad_key: no");

    // Set by another thread during a wait that a stall ends first: the stall wins.
    cancel.store(false);
    auto stalled = FakeResponse::stream({ piece(content_line("one")) });
    stalled.hold_open = 3s;
    // The setter fires at 150 ms, inside the 300 ms stall wait. The flag is only looked at after
    // that wait has already ended in a stall.
    std::thread setter([&] {
        std::this_thread::sleep_for(150ms);
        cancel.store(true);
    });
    auto got = run(stalled);
    setter.join();
    EXPECT_EQ(got.text(), "timeout: stream stalled");
    // None of the three runs may write anything to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MinimaxStreamReader, PiecesOfAnySizeGiveTheSameDeltas)
{
    // The body mixes two- and three-byte characters with a four-byte emoji, a [DONE] that must not
    // stop reading, and a final "tail" with no line feed that never counts.
    std::string const body = content_line("h\u00e9llo \u2014 \U0001F600") + "data: [DONE]\n" + content_line("!") + "tail";
    std::vector<StreamDelta> whole;
    MinimaxStreamReader one;
    ASSERT_TRUE(one.feed(body, [&](StreamDelta d) { whole.push_back(std::move(d)); }));
    // Slices of 1, 2, 3 and 5 bytes split the multi-byte characters at many offsets, yet the
    // deltas and outcome must match those from one whole feed.
    for (std::size_t size : { 1u, 2u, 3u, 5u }) {
        std::vector<StreamDelta> split;
        MinimaxStreamReader reader;
        for (std::size_t at = 0; at < body.size(); at += size)
            ASSERT_TRUE(reader.feed(std::string_view(body).substr(at, size), [&](StreamDelta d) { split.push_back(std::move(d)); }));
        EXPECT_EQ(split, whole) << size;
        EXPECT_EQ(reader.outcome(), one.outcome()) << size;
    }
    EXPECT_EQ(one.outcome().content, "h\u00e9llo \u2014 \U0001F600!");
}
