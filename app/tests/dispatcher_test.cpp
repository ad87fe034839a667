/*
 * Tests the command dispatcher and the pieces it relies on: job_run argument errors and their
 * exact texts, exact name matching, the one-shot Reply, CommandArgs' tracking of duplicated keys,
 * the strict record readers, and JSON-row-to-CSV cells. Commands go through a local call helper
 * that wraps a Reply around a promise and waits on its future. An unknown name gives an empty
 * optional. The fixture manages a JobState and gives the post-session kind a body that returns at
 * once, so accepted runs finish quickly.
 */
#include "recording_shell.h"

#include <halvorn/app/commands/argument_records.h>
#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/data/json_row_cells.h>
#include <halvorn/testkit/peak_memory.h>

#include <gtest/gtest.h>

#include <future>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

struct Answer {
    bool ok;
    std::string json;
};

// Calls a command and waits for its answer; nothing when the name is unknown.
std::optional<Answer> call(App const& app, std::string const& name, CommandArgs args)
{
    // The promise lives in a shared_ptr that the callback captures, so it stays alive as long as
    // the Reply holds the callback. The future is taken before dispatch.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    CommandCall command { name, std::move(args),
        std::make_shared<Reply>([promise](bool ok, std::string json) { promise->set_value({ ok, std::move(json) }); }) };
    if (!dispatch_command(app, std::move(command)))
        return std::nullopt;
    // There is no time limit here. A Reply that is dropped unanswered still rejects (see the Reply
    // test), so the future gets a value once the command lets go of its reply.
    return answered.get();
}

std::optional<Answer> call(App const& app, std::string const& name, std::string const& args_json)
{
    return call(app, name, CommandArgs::parse(args_json).value());
}

// Rejections arrive as JSON string text, so expected messages are encoded the same way before
// comparing, quotes and escapes included.
std::string json_string(std::string const& text)
{
    return nlohmann::json(text).dump();
}

struct DispatchFixture : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    DispatchFixture()
    {
        t.states->manage(jobs);
        // Only the post-session kind gets a body, and it returns ok at once, so accepted runs in
        // the table complete.
        t.bodies->bodies[JobKind::PostSession] = [](App const&, std::string const&) -> ErrorOr<std::string> {
            return std::string("ok");
        };
    }
};

}

TEST_F(DispatchFixture, JobRunArgumentsGiveTheirExactReplies)
{
    struct Case {
        std::string args;
        std::string error; // empty: accepted
    };
    std::string const names
        = "expected one of `premarket`, `post_session`, `intraday_leader`, `breadth_refresh`, `macro_refresh`";
    // Both a plain string and a single-key map name a variant. A map whose value is not null is
    // refused as not a unit variant, and both the key and the variant name are case-sensitive.
    std::vector<Case> cases = {
        { R"({"kind":"post_session"})", "" },
        { R"({"kind":{"post_session":null},"extra":1})", "" },
        { R"({})", "invalid args `kind` for command `job_run`: command job_run missing required key kind" },
        { R"({"Kind":"post_session"})", "invalid args `kind` for command `job_run`: command job_run missing required key kind" },
        { R"({"kind":5})", "invalid args `kind` for command `job_run`: invalid type: integer `5`, expected string or map" },
        { R"({"kind":"Premarket"})", "invalid args `kind` for command `job_run`: unknown variant `Premarket`, " + names },
        { R"({"kind":{"macro_refresh":1}})",
            "invalid args `kind` for command `job_run`: invalid type: integer `1`, expected unit variant" },
        // A key given twice at the top level: the last one counts, as the page's objects allow no other.
        { R"({"kind":"nope","kind":"post_session"})", "" },
    };
    for (auto const& c : cases) {
        auto answer = call(t.app, "job_run", c.args);
        ASSERT_TRUE(answer) << c.args;
        if (c.error.empty()) {
            EXPECT_TRUE(answer->ok) << c.args << " -> " << answer->json;
            // An accepted job_run answers with an id string that begins with job-.
            EXPECT_TRUE(answer->json.starts_with("\"job-")) << answer->json;
            // Waiting for idle keeps the next accepted case from finding this job still running,
            // which would be refused as already running (see the last test).
            t.runtime->wait_idle();
        } else {
            EXPECT_FALSE(answer->ok) << c.args;
            EXPECT_EQ(answer->json, json_string(c.error)) << c.args;
        }
    }
}

TEST_F(DispatchFixture, AByteBodyIsRefusedNamingTheKey)
{
    auto answer = call(t.app, "job_run", CommandArgs::bytes());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json,
        json_string("invalid args `kind` for command `job_run`: command job_run expected a value for key kind but "
                    "the IPC call used a bytes payload"));
}

TEST(Dispatch, AMissingStateIsRefusedBeforeAnyArgumentIsRead)
{
    TestApp t;
    // No JobState is managed here, so the call fails on the missing state even though its kind is
    // invalid: the state is checked before arguments are read.
    auto answer = call(t.app, "job_run", R"({"kind":"nonsense"})");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(nlohmann::json::parse(answer->json).get<std::string>().starts_with(
        "state not managed for field `jobs` on command `job_run`"))
        << answer->json;
}

TEST_F(DispatchFixture, NamesAreMatchedExactly)
{
    // Trailing space, other case, camel case and the empty name are not dispatched at all, so call
    // returns empty rather than a rejection.
    for (std::string name : { "Job_run", "job_run ", "jobRun", "", "Chat_send", "chatSend" })
        EXPECT_FALSE(call(t.app, name, "{}")) << name;
    EXPECT_EQ(command_not_found_text("Chat_send"), "Command Chat_send not found");
    // The name goes into the text as given, so a trailing space shows as two spaces.
    EXPECT_EQ(command_not_found_text("chat_send "), "Command chat_send  not found");
}

TEST(Reply, AnswersOnceAndRejectsWhenDroppedUnanswered)
{
    std::vector<Answer> answers;
    {
        Reply reply([&](bool ok, std::string text) { answers.push_back({ ok, std::move(text) }); });
        // A Reply answers only once, so the reject after resolve adds no second answer.
        reply.resolve("null");
        reply.reject("too late");
    }
    {
        // Destroyed without an answer, the Reply rejects with a fixed message, so its callback
        // always runs once.
        Reply reply([&](bool ok, std::string text) { answers.push_back({ ok, std::move(text) }); });
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].json, "null");
    EXPECT_FALSE(answers[1].ok);
    EXPECT_EQ(answers[1].json, json_string("the command ended without an answer"));
}

TEST(CommandArgs, RemembersTheFieldsGivenTwiceInAnArgumentsObject)
{
    auto args = CommandArgs::parse(R"({"req":{"notes":"a","x":[{"k":1,"k":2}],"y":{"k":1,"k":2},"notes":"b",
        "source":"MANUAL","notes":"c","source":"X"},"a/b":{"c":0,"c":1},"top":1,"top":2})");
    ASSERT_TRUE(args);
    // Named once each, in reading order; keys deeper down are never read by name.
    using Fields = std::vector<std::string>;
    // Only objects that are top-level arguments are tracked, each under its argument name: notes
    // and source for req, and c for a/b. The repeats inside x's array and y's object, and top's
    // own repeat, are not recorded.
    EXPECT_EQ(args->duplicate_fields,
        (std::map<std::string, Fields, std::less<>> { { "req", Fields { "notes", "source" } }, { "a/b", Fields { "c" } } }));
    // The last of the three notes values is the one kept.
    EXPECT_EQ(args->value["req"]["notes"], "c");
    EXPECT_EQ(duplicated_fields(*args, "req"), (Fields { "notes", "source" }));
    EXPECT_EQ(duplicated_fields(*args, "a/b"), Fields { "c" });
    EXPECT_EQ(duplicated_fields(*args, "top"), Fields {});

    // A repeated argument keeps its last value, and the duplicates of that value only.
    auto again = CommandArgs::parse(R"({"req":{"n":1,"n":2},"req":{"n":1,"m":2}})");
    // The second req replaces the first, and its fields n and m are distinct, so nothing is
    // reported even though the first req repeated n.
    ASSERT_TRUE(again);
    EXPECT_EQ(duplicated_fields(*again, "req"), Fields {});
    // An array at the top level has no named arguments, so nothing is tracked.
    EXPECT_TRUE(CommandArgs::parse(R"([{"a":1,"a":2}])").value().duplicate_fields.empty());
    // Truncated JSON fails to parse.
    EXPECT_FALSE(CommandArgs::parse("{\"kind\":"));
}

TEST(CommandArgs, NestedDuplicatesCostNoMemoryAndADuplicateFieldIsStillRefused)
{
    // 4,000 levels of arrays over an object with 20,000 repeats of one key: reading each
    // repeat's full path would take hundreds of megabytes.
    constexpr int depth = 4000;
    constexpr int repeats = 20000;
    std::string text = R"({"req":{"source":"MANUAL","notes":"a","notes":"b","ticker":"NVDA","direction":"long",)"
                       R"("entry_date":"2026-06-16","entry_time":"09:41","x":)";
    // The req object's x field holds the deep nesting, with the 20,000 repeated k keys at its
    // bottom. notes is duplicated near the top, so the reader still has a duplicate to refuse.
    text += std::string(depth, '[') + "{";
    for (int i = 0; i < repeats; ++i)
        text += std::string(i ? "," : "") + R"("k":1)";
    text += "}" + std::string(depth, ']') + "}}";

    // Growth is measured from here. The bound below is 32 MiB, that is, 32 shifted left by 20.
    testkit::PeakMemory const memory;
    ASSERT_TRUE(memory.started());
    auto const args = CommandArgs::parse(text);
    ASSERT_TRUE(args);
    EXPECT_EQ(read_intake_approve_req(args->value["req"], duplicated_fields(*args, "req")).error(),
        "duplicate field `notes`");
    EXPECT_LT(memory.growth(), std::size_t { 32 } << 20) << memory.growth();
}

TEST(StrictRecordReader, RefusesWhatTheRecordCannotHold)
{
    // An object is matched by field name, with unknown keys ignored, and an array by position in
    // this order.
    static constexpr FieldSpec FIELDS[] = {
        { "ticker", FieldType::Text },
        { "entry_price", FieldType::OptionalNumber },
        { "exit_time", FieldType::OptionalText },
        { "notes", FieldType::Text },
    };
    struct Case {
        std::string json;
        std::vector<std::string> duplicates;
        std::string error; // empty: accepted
    };
    // In these cases, a string given for a number is refused as expected f64, and a null for Text
    // is refused while absent optional fields pass. A duplicate counts only when the list names a
    // field of the spec, and a two-element array is refused for its length.
    std::vector<Case> cases = {
        { R"({"notes":"","ticker":"NVDA","entry_price":150,"extra":true})", {}, "" },
        { R"(["NVDA",150.5,null,"n"])", {}, "" },
        { R"({"ticker":"NVDA","entry_price":"150","notes":""})", {}, "invalid type: string \"150\", expected f64" },
        { R"({"ticker":"NVDA","notes":null})", {}, "invalid type: null, expected a string" },
        { R"({"ticker":"NVDA"})", {}, "missing field `notes`" },
        { R"({"ticker":"NVDA","notes":"b"})", { "notes" }, "duplicate field `notes`" },
        { R"({"ticker":"NVDA","notes":"b"})", { "other" }, "" },
        { R"(["NVDA",1])", {}, "invalid length 2, expected struct Trade with 4 elements" },
        { R"("NVDA")", {}, "invalid type: string \"NVDA\", expected struct Trade" },
    };
    for (auto const& c : cases) {
        auto read = read_struct_fields(nlohmann::json::parse(c.json), FIELDS, "Trade", c.duplicates);
        if (c.error.empty())
            EXPECT_TRUE(read) << c.json << ": " << read.error();
        else
            EXPECT_EQ(read ? std::string("accepted") : read.error(), c.error) << c.json;
    }
    // An integer given for an OptionalNumber comes back as a float, and an absent optional comes
    // back as null in its slot. The result is indexed in the spec's field order.
    auto read = read_struct_fields(nlohmann::json::parse(R"({"ticker":"A","entry_price":412,"notes":""})"), FIELDS,
        "Trade", {});
    ASSERT_TRUE(read);
    EXPECT_TRUE((*read)[1].is_number_float());
    EXPECT_EQ((*read)[1].get<double>(), 412.0);
    EXPECT_TRUE((*read)[2].is_null());
}

TEST(IntakeApproveReqReader, ReadsTheTenFieldsByNameOrInOrder)
{
    // stop_price is given as null and the exit fields are absent; all of them become empty
    // optionals, and the extra key is ignored.
    auto args = CommandArgs::parse(R"({"req":{"source":"MANUAL","notes":"","ticker":"NVDA","direction":"long",
        "entry_date":"2026-06-16","entry_time":"09:41","entry_price":412,"stop_price":null,"extra":[1]}})");
    ASSERT_TRUE(args);
    auto req = read_intake_approve_req(args->value["req"], duplicated_fields(*args, "req"));
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->ticker, "NVDA");
    EXPECT_EQ(req->entry_price, 412.0);
    EXPECT_FALSE(req->stop_price);
    EXPECT_FALSE(req->exit_time);
    EXPECT_FALSE(req->exit_price);
    EXPECT_EQ(req->source, "MANUAL");

    // The same fields as an array, ticker first and source last, with the exit fields present this
    // time.
    auto listed = read_intake_approve_req(
        nlohmann::json::parse(R"(["AMD","short","2026-06-15","10:02",150.5,151,"10:30",149,"n","SCREENSHOT_PARSED"])"), {});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->exit_time, "10:30");
    EXPECT_EQ(listed->stop_price, 151.0);

    auto twice = CommandArgs::parse(R"({"req":{"source":"MANUAL","notes":"a","notes":"b","ticker":"NVDA",
        "direction":"long","entry_date":"2026-06-16","entry_time":"09:41"}})");
    EXPECT_EQ(read_intake_approve_req(twice->value["req"], duplicated_fields(*twice, "req")).error(),
        "duplicate field `notes`");
    // source is required, and a record without it is refused by name.
    EXPECT_EQ(read_intake_approve_req(nlohmann::json::parse(R"({"ticker":"NVDA","direction":"long",
        "entry_date":"2026-06-16","entry_time":"09:41","notes":""})"), {}).error(),
        "missing field `source`");
    EXPECT_EQ(read_intake_approve_req(nlohmann::json(5), {}).error(),
        "invalid type: integer `5`, expected struct IntakeApproveReq");
}

TEST(JsonRowToCells, OneCellPerHeaderNameByTheValuesType)
{
    std::vector<std::string> header = { "a", "b", "c", "d", "e", "f", "g" };
    auto row = nlohmann::json::parse(R"({"a":1,"b":2.5,"c":true,"d":null,"e":[1],"f":"x,y"})");
    auto cells = json_row_to_cells(header, row);
    ASSERT_EQ(cells.size(), 7u);
    // Integers, floats and true render as written, true as True. null, arrays and the absent g
    // give empty cells, text with a comma is quoted, and the row ends with CRLF.
    EXPECT_EQ(render_csv(header, { cells }, false), "1,2.5,True,,,\"x,y\",\r\n");

    // 18446744073709551615 fits an unsigned 64-bit value but not a signed one.
    // 9223372036854775807, the signed maximum, stays an Int, an object becomes a Text cell that
    // renders empty, and 3.0 keeps its decimal point.
    auto big = nlohmann::json::parse(R"({"a":18446744073709551615,"b":-3,"c":9223372036854775807,"d":{"k":1},"e":3.0})");
    auto typed = json_row_to_cells(header, big);
    EXPECT_EQ(typed[0].kind, CsvCell::Kind::Float);
    EXPECT_EQ(typed[1].kind, CsvCell::Kind::Int);
    EXPECT_EQ(typed[2].kind, CsvCell::Kind::Int);
    EXPECT_EQ(typed[2].integer, 9223372036854775807);
    EXPECT_EQ(typed[3].kind, CsvCell::Kind::Text);
    // Past the signed range the number is a float cell, in its shortest plain digits.
    EXPECT_EQ(render_csv(header, { typed }, false), "18446744073709552000,-3,9223372036854775807,,3.0,,\r\n");

    // An empty object and an empty array both still give one cell per header name.
    auto none = json_row_to_cells(header, nlohmann::ordered_json::object());
    EXPECT_EQ(render_csv(header, { none }, false), ",,,,,,\r\n");
    EXPECT_EQ(json_row_to_cells(header, nlohmann::json::array()).size(), 7u);
}

TEST(Dispatch, ASecondJobRunOfARunningKindIsRefusedByItsLabel)
{
    TestApp t;
    auto jobs = std::make_shared<JobState>();
    t.states->manage(jobs);
    std::promise<void> release;
    auto released = release.get_future().share();
    // The body blocks on a shared future, so the first run stays running while the other two calls
    // are dispatched.
    t.bodies->bodies[JobKind::PostSession] = [released](App const&, std::string const&) -> ErrorOr<std::string> {
        released.wait();
        return std::string("written");
    };
    auto first = call(t.app, "job_run", R"({"kind":"post_session"})");
    // While the first run of a kind is running, a second run of the same kind is refused with that
    // kind's label. A different kind gets its own answer, here that premarket is not available.
    auto second = call(t.app, "job_run", R"({"kind":"post_session"})");
    auto other = call(t.app, "job_run", R"({"kind":"premarket"})");
    // Released only after all three calls have answered, since call waits for each answer, so the
    // second call is sure to overlap the first.
    release.set_value();
    ASSERT_TRUE(first && second && other);
    EXPECT_TRUE(first->ok);
    EXPECT_FALSE(second->ok);
    EXPECT_EQ(second->json, json_string("Post-session review is already running"));
    EXPECT_EQ(other->json, json_string("Premarket prep is not available yet in this build"));
    // Waits until the shell has recorded two events and checks that the last one is job:done,
    // which comes after the released body finishes.
    auto events = t.shell->wait_for_events(2);
    EXPECT_EQ(events.back().name, "job:done");
}
