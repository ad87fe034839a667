/*
 * Tests the non-streaming MiniMax helpers: reading an error from a reply's base_resp, joining
 * message content into text, pulling a JSON object out of model prose, masking a secret, and
 * rendering ModelError codes and texts. The last test runs stored replies through the same path an
 * answer takes: message_content_text, then extract_model_json, with minimax_reply_error for the
 * refused reply.
 */
#include <halvorn/data/minimax.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using nlohmann::json;

TEST(MinimaxReplyError, ReadsBaseResp)
{
    // Builds a reply whose base_resp has the given status_code, and a status_msg only when message
    // is not null.
    auto body = [](json status_code, json message = nullptr) {
        json base = { { "status_code", status_code } };
        if (!message.is_null())
            base["status_msg"] = message;
        return json { { "id", "x" }, { "base_resp", base } };
    };
    struct Case {
        json body;
        std::optional<std::string> text;
    };
    // Only a nonzero integer code, negative ones included, gives an error. 0, floats even when
    // whole, strings, a missing code, a non-object base_resp or body, and the largest unsigned
    // 64-bit value all give none. A string status_msg is used as-is even when empty; otherwise the
    // text falls back to "error <code>".
    Case const cases[] = {
        { body(1004, "login fail"), "MiniMax: login fail" },
        { body(1008), "MiniMax: error 1008" },
        { body(1008, 7), "MiniMax: error 1008" },
        { body(2013, ""), "MiniMax: " },
        { body(-1), "MiniMax: error -1" },
        { body(0, "success"), std::nullopt },
        { body(2.5, "x"), std::nullopt },
        { body(1004.0, "x"), std::nullopt },
        { body("1004", "x"), std::nullopt },
        { body(json::parse("18446744073709551615"), "x"), std::nullopt },
        { json { { "choices", json::array() } }, std::nullopt },
        { json { { "base_resp", "oops" } }, std::nullopt },
        { json { { "base_resp", { { "status_msg", "no code" } } } }, std::nullopt },
        { json::array({ 1 }), std::nullopt },
    };
    for (auto const& c : cases) {
        auto error = minimax_reply_error(c.body);
        if (!c.text) {
            EXPECT_FALSE(error) << c.body;
            continue;
        }
        ASSERT_TRUE(error) << c.body;
        EXPECT_EQ(*error, DataError::other(*c.text));
    }
}

TEST(MinimaxContent, TextOfContentAndParts)
{
    // String content comes back whole. A part list joins its string items and string "text" fields
    // and skips every other part, and any other shape gives an empty string.
    EXPECT_EQ(message_content_text("hello"), "hello");
    EXPECT_EQ(message_content_text(json::array({ "a", { { "text", "b" } }, { { "type", "image_url" } }, 3 })), "ab");
    EXPECT_EQ(message_content_text(nullptr), "");
    EXPECT_EQ(message_content_text(json::array()), "");
    EXPECT_EQ(message_content_text(json { { "text", "not a part list" } }), "");
    EXPECT_EQ(message_content_text(5), "");
    EXPECT_EQ(content_part_text({ { "type", "text" }, { "text", "x" } }), "x");
    // A part's text must be a string, and a non-object part has none.
    EXPECT_EQ(content_part_text({ { "text", 5 } }), std::nullopt);
    EXPECT_EQ(content_part_text(true), std::nullopt);
}

TEST(MinimaxExtractJson, FindsTheObjectInProse)
{
    auto got = extract_model_json("Here you go:\n```json\n{\"ticker\": \"NVDA\", \"qty\": 10, \"x\": {\"y\": 1}}\n```\nDone.");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, json({ { "ticker", "NVDA" }, { "qty", 10 }, { "x", { { "y", 1 } } } }));

    // An object needs a '{' with a '}' somewhere after it, or the no-object error is returned.
    for (auto text : { "no braces at all", "} before {", "", "{ never closed" })
        EXPECT_EQ(extract_model_json(text).error(), DataError::other("no JSON object in model response")) << text;

    // The candidate spans from the first '{' to the last '}', so two objects in one answer fail to
    // parse, as does invalid JSON between braces. Both report Other, with the text starting "model
    // JSON invalid: ".
    for (auto text : { "{\"a\":1} and {\"b\":2}", "{not json}" }) {
        auto error = extract_model_json(text);
        ASSERT_FALSE(error);
        EXPECT_TRUE(error.error().text.starts_with("model JSON invalid: ")) << error.error().text;
        EXPECT_EQ(error.error().kind, DataError::Kind::Other);
    }
}

TEST(MinimaxRedact, MasksSecretsOfEightBytesOrMore)
{
    // Secrets shorter than eight bytes stay in place. Each non-overlapping match of a longer one,
    // scanned left to right, becomes three bullets, so eleven a's give bullets plus the three a's
    // left after the first match.
    EXPECT_EQ(redact_secret("key 1234567 here", "1234567"), "key 1234567 here");
    EXPECT_EQ(redact_secret("k=12345678; again 12345678", "12345678"), "k=\u2022\u2022\u2022; again \u2022\u2022\u2022");
    EXPECT_EQ(redact_secret("1234567812345678", "12345678"), "\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(redact_secret("aaaaaaaaaaa", "aaaaaaaa"), "\u2022\u2022\u2022aaa");
    EXPECT_EQ(redact_secret("anything", ""), "anything");
}

TEST(ModelErrors, CodesAndTexts)
{
    struct Case {
        ModelError error;
        char const* code;
        char const* text;
    };
    // missing_key and aborted carry no detail and print as the bare code. Every other error prints
    // its code, a colon and the detail.
    Case const cases[] = {
        { ModelError::missing_key(), "missing_key", "missing_key" },
        { ModelError::bad_key("401 unauthorized"), "bad_key", "bad_key: 401 unauthorized" },
        { ModelError::from_reply(DataError::other("MiniMax: login fail")), "model_error", "model_error: MiniMax: login fail" },
        { ModelError::timeout("no answer in 60 s"), "timeout", "timeout: no answer in 60 s" },
        { ModelError::stream_error("connection reset"), "stream_error", "stream_error: connection reset" },
        { ModelError::aborted(), "aborted", "aborted" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(model_error_code(c.error), c.code);
        EXPECT_EQ(describe_model_error(c.error), c.text);
    }
}

TEST(MinimaxReplies, RealAnswerShapes)
{
    // HALVORN_TEST_DATA names the fixture root, and the stored replies live under its minimax
    // folder.
    std::string const data = std::string(HALVORN_TEST_DATA) + "/minimax/";
    auto const ok = json::parse(halvorn::testkit::read_fixture(data + "chat_ok.json"));
    EXPECT_FALSE(minimax_reply_error(ok));
    auto trade = extract_model_json(message_content_text(ok["choices"][0]["message"]["content"]));
    ASSERT_TRUE(trade);
    EXPECT_EQ((*trade)["ticker"], "NVDA");
    EXPECT_EQ((*trade)["qty"], 50);

    auto const refused = json::parse(halvorn::testkit::read_fixture(data + "chat_login_fail.json"));
    // The stored status_msg is reported verbatim after the "MiniMax: " prefix.
    EXPECT_EQ(minimax_reply_error(refused),
        DataError::other("MiniMax: login fail: Please carry the API secret key in the 'Authorization' field of the "
                         "request header"));
}
