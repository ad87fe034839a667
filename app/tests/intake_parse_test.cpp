/*
 * Exercises the intake_parse command end to end, using a sandboxed secret store, a fake HTTP
 * server standing in for the chat service, and a test app whose manual clock reads 10:00 on
 * 2026-03-10 in New York. Without a saved key, the command is expected to return fixed sample
 * drafts and send nothing. With the key saved, each test registers a canned reply for the chat
 * path and calls the command. It then checks either the draft JSON of fields, confidences and a
 * mock flag, or the exact error text. The fixture constructor wires settings and clock, so a test
 * only calls save_key when it needs a key before parsing.
 */
#include "command_call.h"
#include "recording_shell.h"
#include "secrets_test_support.h"

#include <halvorn/app/commands/intake.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/core/clock.h>
#include <halvorn/testkit/fake_server.h>

#include <gtest/gtest.h>

using namespace halvorn;
using namespace halvorn::app_test;
using halvorn::testkit::FakeResponse;
using halvorn::testkit::FakeServer;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A recognisable key value. The tests expect it in the Authorization header, and expect it never
// to appear in any error text, where three bullets stand in its place.
constexpr char MARKER_KEY[] = "sk-marker-0123456789abcdef";

// Builds a chat-completion body with one assistant choice and a base_resp of status 0. The content
// is either a string or an array of parts, and this is the shape of a successful reply throughout
// these tests.
json reply_with_content(json content)
{
    return { { "id", "r1" }, { "choices", json::array({ { { "index", 0 }, { "message", { { "role", "assistant" }, { "content", content } } } } }) },
        { "base_resp", { { "status_code", 0 }, { "status_msg", "success" } } } };
}

// The answer is serialised with dump into the content string, so the command has to find and parse
// the JSON object inside the assistant text.
FakeResponse answer(json const& raw) { return FakeResponse::json(reply_with_content(raw.dump())); }

// gtest builds a new fixture for every test, so each test gets its own sandbox, server, settings
// and request log.
struct IntakeParse : ::testing::Test {
    testing_support::SecretsSandbox sandbox;
    FakeServer server;
    TestApp t;

    IntakeParse()
    {
        auto settings = std::make_shared<MinimaxSettings>();
        settings->base_url = server.base_url();
        // The late and stalled replies in EveryFailureHasItsText wait three seconds, past this
        // one-second bound, which yields the "timed out after 1s" text.
        settings->intake_timeout = 1s;
        // The registered object is the one later fetched with t.app.state<MinimaxSettings>() and
        // edited to point at a closed port.
        t.states->manage(settings);
        // Today in New York is 2026-03-10.
        auto clock = std::make_shared<ManualClock>(*ny_from_local(date::year(2026) / 3 / 10, 10, 0));
        // This fixed date is what makes 2026-03-11 a future trade_date that gets dropped, while
        // 2026-03-10 is kept.
        t.states->manage<Clock>(clock);
    }

    // ASSERT_TRUE inside a void helper only returns from the helper. A failed save therefore lets
    // the test go on, and its later expectations fail instead.
    void save_key() { ASSERT_TRUE(set_secret("minimax", MARKER_KEY)); }

    // Takes raw JSON so tests can send missing or wrongly typed keys. An absent command becomes an
    // exception rather than an answer.
    CommandAnswer parse(json const& args)
    {
        auto got = call_command(t.app, "intake_parse", args.dump());
        if (!got)
            throw std::runtime_error("intake_parse is not wired");
        return *got;
    }
    // A json argument selects the overload above; strings or no arguments select this one, with a
    // default image text and kind "entry".
    CommandAnswer parse(std::string const& image = "QUJD", std::string const& kind = "entry")
    {
        return parse(json { { "imageB64", image }, { "kind", kind } });
    }
    // Registers the response for POST on the chat path, then parses with the default image and
    // kind.
    CommandAnswer parse_answer(FakeResponse response)
    {
        server.on("POST", MINIMAX_CHAT_PATH, std::move(response));
        return parse();
    }
};

// Drafts expected when no key is saved: mock is true and trade_date is null with confidence 0.0.
// The exit sample differs only in action, price and time. Keys appear sorted because nlohmann's
// default object type is ordered.
std::string const ENTRY_SAMPLE = R"({"confidence":{"action":0.99,"price":0.9,"quantity":0.95,"ticker":0.99,"trade_date":0.0,"trade_time":0.85},)"
                                 R"("fields":{"action":"buy","price":185.5,"quantity":100,"ticker":"AMD","trade_date":null,"trade_time":"10:07:00"},"mock":true})";
std::string const EXIT_SAMPLE = R"({"confidence":{"action":0.99,"price":0.9,"quantity":0.95,"ticker":0.99,"trade_date":0.0,"trade_time":0.85},)"
                                R"("fields":{"action":"sell","price":191.5,"quantity":100,"ticker":"AMD","trade_date":null,"trade_time":"10:35:00"},"mock":true})";

}

// Kind matching is exact. Only lower-case "exit" gives the exit sample, while "Exit" and an empty
// kind both fall back to the entry sample.
TEST_F(IntakeParse, WithoutAKeyTheSamplesComeBackAndNothingIsSent)
{
    for (auto const& [kind, text] : std::vector<std::pair<std::string, std::string>> {
             { "exit", EXIT_SAMPLE }, { "entry", ENTRY_SAMPLE }, { "Exit", ENTRY_SAMPLE }, { "", ENTRY_SAMPLE } }) {
        auto got = parse("QUJD", kind);
        ASSERT_TRUE(got.ok) << kind << ": " << got.error();
        EXPECT_EQ(got.json, text) << kind;
    }
    // An empty image is refused with its own text. A missing kind or a non-string image fails
    // argument decoding with a message naming the key.
    EXPECT_EQ(parse("", "entry").error(), "image is required");
    EXPECT_EQ(parse(json { { "imageB64", "QUJD" } }).error(),
        "invalid args `kind` for command `intake_parse`: command intake_parse missing required key kind");
    // Only the fixed 52-character prefix is compared; the rest of the text is the JSON decoder's
    // own message.
    EXPECT_EQ(parse(json { { "imageB64", 5 }, { "kind", "entry" } }).error().substr(0, 52),
        "invalid args `imageB64` for command `intake_parse`: ");
    EXPECT_EQ(server.request_count(), 0u);

    // Even with a key saved, the empty image is still refused locally, so the request count stays
    // zero.
    save_key();
    EXPECT_EQ(parse("", "exit").error(), "image is required");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(IntakeParse, SendsTheImageWithThePrompt)
{
    save_key();
    // The confidence object omits trade_date and trade_time, and the draft holds only the
    // confidences given. Quantity confidence 1 comes back as 1.0, so confidences are written as
    // floating values.
    auto got = parse_answer(answer({ { "ticker", "NVDA" }, { "action", "sell" }, { "quantity", 5 }, { "price", 900.25 },
        { "trade_date", "2026-03-09" }, { "trade_time", "15:59:59" },
        { "confidence", { { "ticker", 0.95 }, { "action", 0.8 }, { "quantity", 1 }, { "price", 0.7 } } } }));
    ASSERT_TRUE(got.ok) << got.error();
    EXPECT_EQ(got.json,
        R"({"confidence":{"action":0.8,"price":0.7,"quantity":1.0,"ticker":0.95},)"
        R"("fields":{"action":"sell","price":900.25,"quantity":5,"ticker":"NVDA","trade_date":"2026-03-09","trade_time":"15:59:59"},"mock":false})");

    ASSERT_EQ(server.request_count(), 1u);
    auto const request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/text/chatcompletion_v2");
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + MARKER_KEY);
    EXPECT_EQ(request.header("content-type"), "application/json");
    // The body must equal the expected object exactly: model, temperature 0.1, and one user
    // message holding the prompt text followed by the image as a PNG data URL built from imageB64.
    auto const body = json::parse(request.body);
    json const expected = { { "model", "MiniMax-M3" }, { "temperature", 0.1 },
        { "messages", json::array({ { { "role", "user" }, { "content", json::array({
            { { "type", "text" }, { "text", std::string(INTAKE_EXTRACTION_PROMPT) } },
            { { "type", "image_url" }, { "image_url", { { "url", "data:image/png;base64,QUJD" } } } } }) } } }) } };
    EXPECT_EQ(body, expected);
    // Only the prompt's length is bounded here, so any edit keeping it above 1200 characters still
    // passes.
    EXPECT_GT(INTAKE_EXTRACTION_PROMPT.size(), 1200u);
}

TEST_F(IntakeParse, EveryFieldPassesItsRule)
{
    save_key();
    // kept is the field after its rule. confidence is the model's 0.9 when a value or a null is
    // kept, and 0.0 when a given value was rejected.
    struct Case {
        std::string field;
        json given;
        json kept;
        double confidence; // the model said 0.9
    };
    // Worked rules: " brk.b " trims and upper-cases to BRK.B, while BRK/B and a seven-letter
    // ticker are dropped. Action is trimmed and lower-cased. Quantity must be a whole number from
    // 1 to 1000000, and a string fails even if numeric. Price 185.123456 rounds to 185.1235,
    // 49999.99 is kept and 50000 is dropped. A 2027 date becomes 2026-03-01, but 2028-02-29 is
    // dropped since 2026 has no such day. 09:30 pads to 09:30:00, while 9:30 and 24:00 are
    // dropped.
    std::vector<Case> const cases = {
        { "ticker", " brk.b ", "BRK.B", 0.9 }, { "ticker", "BRK/B", nullptr, 0.0 }, { "ticker", "ABCDEFG", nullptr, 0.0 },
        { "ticker", nullptr, nullptr, 0.9 }, { "ticker", 7, nullptr, 0.0 },
        { "action", " BUY ", "buy", 0.9 }, { "action", "Sell", "sell", 0.9 }, { "action", "buy to open", nullptr, 0.0 },
        { "quantity", 100.0, 100, 0.9 }, { "quantity", 1000000, 1000000, 0.9 }, { "quantity", 100.5, nullptr, 0.0 },
        { "quantity", 0, nullptr, 0.0 }, { "quantity", -5, nullptr, 0.0 }, { "quantity", 1000001, nullptr, 0.0 },
        { "quantity", "100", nullptr, 0.0 },
        { "price", 185.123456, 185.1235, 0.9 }, { "price", 49999.99, 49999.99, 0.9 }, { "price", 50000, nullptr, 0.0 },
        { "price", 0, nullptr, 0.0 }, { "price", -2.5, nullptr, 0.0 }, { "price", "185.5", nullptr, 0.0 },
        { "trade_date", "2026-03-09", "2026-03-09", 0.9 }, { "trade_date", "2026-03-10", "2026-03-10", 0.9 },
        { "trade_date", "2026-03-11", nullptr, 0.0 }, { "trade_date", "2027-03-01", "2026-03-01", 0.9 },
        { "trade_date", "2028-02-29", nullptr, 0.0 }, { "trade_date", "2026-3-9", nullptr, 0.0 },
        { "trade_time", "09:30", "09:30:00", 0.9 }, { "trade_time", "9:30", nullptr, 0.0 },
        { "trade_time", "24:00", nullptr, 0.0 }, { "trade_time", "23:59:59", "23:59:59", 0.9 },
    };
    for (auto const& c : cases) {
        // Ticker and action are always present, so something survives and a draft comes back
        // rather than the nothing-read error. The field under test overwrites its default.
        json raw = { { "ticker", "AMD" }, { "action", "buy" } };
        raw[c.field] = c.given;
        // Confidence is given only for the field under test, so the check sees just that field's
        // value.
        raw["confidence"] = { { c.field, 0.9 } };
        auto got = parse_answer(answer(raw));
        ASSERT_TRUE(got.ok) << c.field << " " << c.given << ": " << got.error();
        auto const draft = got.value();
        EXPECT_EQ(draft["fields"][c.field], c.kept) << c.field << " " << c.given;
        EXPECT_EQ(draft["confidence"][c.field], c.confidence) << c.field << " " << c.given;
        EXPECT_EQ(draft["mock"], false);
    }
}

TEST_F(IntakeParse, ConfidenceIsClampedAndProseAroundTheObjectIsSkipped)
{
    save_key();
    // The object sits inside prose that must be skipped. Confidence 1.7 clamps to 1.0 and -0.2 to
    // 0.0, the string "high" is dropped, and the unknown key "extra" is kept.
    auto got = parse_answer(FakeResponse::json(reply_with_content(
        "Sure! {\"ticker\": \"amd\", \"confidence\": {\"ticker\": 1.7, \"action\": -0.2, \"price\": \"high\", \"extra\": 0.5, "
        "\"quantity\": 1}} Hope that helps.")));
    ASSERT_TRUE(got.ok) << got.error();
    // Each field absent from the reply still appears, as null.
    EXPECT_EQ(got.json, R"({"confidence":{"action":0.0,"extra":0.5,"quantity":1.0,"ticker":1.0},)"
                        R"("fields":{"action":null,"price":null,"quantity":null,"ticker":"AMD","trade_date":null,"trade_time":null},"mock":false})");

    // Content given as parts, and a confidence that is no object.
    auto parts = reply_with_content(json::array({ { { "type", "text" }, { "text", "{\"price\": 12.5," } }, "\"confidence\": 3}" }));
    got = parse_answer(FakeResponse::json(parts));
    ASSERT_TRUE(got.ok) << got.error();
    EXPECT_EQ(got.value()["fields"]["price"], 12.5);
    EXPECT_EQ(got.value()["confidence"], json::object());
}

TEST_F(IntakeParse, EveryFailureHasItsText)
{
    save_key();
    // choices is added only when not null, so passing nullptr means the key is absent from the
    // body.
    auto reply = [](json base_resp, json choices) {
        json body = { { "id", "r" }, { "base_resp", base_resp } };
        if (!choices.is_null())
            body["choices"] = choices;
        return FakeResponse::json(body);
    };
    json const ok = { { "status_code", 0 } };
    // The late reply delays its headers and the stalled one stalls after 2000 spaces, so the bound
    // covers the body as well as the first byte. The cut reply closes after 10 bytes.
    auto late = FakeResponse::json(reply_with_content("{}"));
    late.delay_before_headers = 3s;
    auto stalled = FakeResponse::json(reply_with_content(std::string(2000, ' ') + "{\"ticker\": \"AMD\"}"));
    stalled.stall_mid_body = 3s;
    auto cut = FakeResponse::json(reply_with_content("{\"ticker\": \"AMD\"}"));
    cut.close_after_bytes = 10;

    struct Case {
        std::string name;
        FakeResponse response;
        std::string text;
    };
    // HTTP errors report only the status, even when the body holds the key. Service errors use
    // status_msg, or "error <code>" without one, and a key inside status_msg becomes three
    // bullets. Absent, empty or non-list choices share one text, and a choice without a message
    // has no JSON object.
    std::vector<Case> const cases = {
        { "refused status", FakeResponse::text("no " + std::string(MARKER_KEY), 401), "MiniMax HTTP 401" },
        { "server error", FakeResponse::status_only(503), "MiniMax HTTP 503" },
        { "service error", reply({ { "status_code", 1004 }, { "status_msg", "login fail" } }, nullptr), "MiniMax: login fail" },
        { "service error without a message", reply({ { "status_code", 1008 } }, json::array()), "MiniMax: error 1008" },
        { "service error echoing the key", reply({ { "status_code", 2049 }, { "status_msg", std::string("invalid api key ") + MARKER_KEY } }, nullptr),
            "MiniMax: invalid api key \u2022\u2022\u2022" },
        { "no choices", reply(ok, nullptr), "MiniMax returned no choices" },
        { "empty choices", reply(ok, json::array()), "MiniMax returned no choices" },
        { "choices not a list", reply(ok, "x"), "MiniMax returned no choices" },
        { "no message", reply(ok, json::array({ { { "index", 0 } } })), "no JSON object in model response" },
        { "no braces", FakeResponse::json(reply_with_content("I cannot read this image.")), "no JSON object in model response" },
        { "only a date and a time survive",
            answer({ { "ticker", "BRK/B" }, { "trade_date", "2026-03-02" }, { "trade_time", "10:00" } }), INTAKE_NOTHING_READ },
        { "nothing at all", answer(json::object()), INTAKE_NOTHING_READ },
        { "no answer within the bound", late, "MiniMax timed out after 1s" },
        { "the body stalls past the bound", stalled, "MiniMax timed out after 1s" },
    };
    for (auto const& c : cases) {
        auto got = parse_answer(c.response);
        ASSERT_FALSE(got.ok) << c.name;
        EXPECT_EQ(got.error(), c.text) << c.name;
    }

    struct Prefix {
        std::string name;
        FakeResponse response;
        std::string starts;
    };
    // Only prefixes are checked where the rest comes from the JSON library. Two objects in one
    // answer fail as invalid model JSON rather than yielding the first.
    std::vector<Prefix> const prefixes = {
        { "body not JSON", FakeResponse::text("<html>busy</html>", 200, "text/html"), "parse: [json.exception.parse_error.101]" },
        { "body cut short", cut, "parse: " },
        { "two objects", FakeResponse::json(reply_with_content("{\"a\": 1} and {\"b\": 2}")), "model JSON invalid: " },
    };
    for (auto const& c : prefixes) {
        auto got = parse_answer(c.response);
        ASSERT_FALSE(got.ok) << c.name;
        EXPECT_TRUE(got.error().starts_with(c.starts)) << c.name << ": " << got.error();
    }

    // The parser's message quotes the answer, key and all.
    auto quoted = parse_answer(FakeResponse::json(reply_with_content(std::string("{\"ticker\": \"") + MARKER_KEY + "\x01\"}")));
    ASSERT_FALSE(quoted.ok);
    EXPECT_TRUE(quoted.error().starts_with("model JSON invalid: ")) << quoted.error();
    EXPECT_NE(quoted.error().find("\u2022\u2022\u2022"), std::string::npos) << quoted.error();
    EXPECT_EQ(quoted.error().find("sk-marker"), std::string::npos) << quoted.error();

    auto settings = t.app.state<MinimaxSettings>();
    // settings is the shared state object, so this edit reaches the command without
    // re-registering. Loopback port 1 is expected to refuse the connection.
    settings->base_url = "http://127.0.0.1:1";
    auto refused = parse();
    ASSERT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error().starts_with("network: MiniMax connection failed: Failed to connect to 127.0.0.1 port 1"))
        << refused.error();
}
