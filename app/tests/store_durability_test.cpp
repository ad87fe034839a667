// A writer process killed with SIGKILL mid-stream loses nothing it was told was stored.

#include <halvorn/app/store/database.h>
#include <halvorn/app/store/chat.h>
#include <halvorn/app/store/files.h>
#include <halvorn/data/csvio.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace halvorn;

namespace {

// The parent passes the data folder and the pipe's write end to the re-executed child through
// these variables. The child test skips unless both are set.
constexpr char const* CHILD_DIR_VAR = "HALVORN_DURABILITY_DIR";
constexpr char const* CHILD_FD_VAR = "HALVORN_DURABILITY_FD";

// One newline-ended line per write; the parent splits reports with fgets, so the newline is the
// delimiter.
void tell(int fd, std::string const& line)
{
    std::string const text = line + "\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Builds a trade that can be recomputed from its number alone. For example, number 3 gives entry
// price 103 and notes "trade 3 nnnn", with the run of n's 3 % 97 + 1 = 4 long. Every trade has the
// same entry date, so all of them land in the one file checked below.
IntakeApproveReq trade(int number)
{
    IntakeApproveReq request;
    request.ticker = "AMD";
    request.direction = "long";
    request.entry_date = "2026-03-09";
    request.entry_time = "09:45";
    request.entry_price = 100.0 + number;
    request.stop_price = 99.0;
    request.notes = fmt::format("trade {} {}", number, std::string(static_cast<std::size_t>(number % 97 + 1), 'n'));
    request.source = "MANUAL";
    return request;
}

}

// Runs only as the child of the test below: writes forever and reports each finished write.
TEST(StoreDurability, WriterChild)
{
    char const* dir = std::getenv(CHILD_DIR_VAR);
    char const* fd_text = std::getenv(CHILD_FD_VAR);
    if (!dir || !fd_text)
        GTEST_SKIP() << "only run by StoreDurability.KilledWriterLosesNothingItReported";
    int const fd = std::atoi(fd_text);
    OUTPUT_ROOT.set(dir);
    // The clock's day, 2026-03-10, puts the trades' entry date in the past, so none are refused.
    ManualClock clock { *ny_from_local(Date { date::year { 2026 }, date::month { 3 }, date::day { 10 } }, 10, 15) };
    auto db = open_app_db(dir).value();
    // The loop never ends on its own; only the parent's SIGKILL stops it. A message is reported
    // only after insert_message returns its id, and every third message also records trade i, so
    // trade numbers run 3, 6, 9 and so on.
    for (int i = 1;; ++i) {
        auto const id = insert_message(*db, "user", fmt::format("message {}", i), std::nullopt, false).value();
        tell(fd, fmt::format("M {}", id));
        if (i % 3 == 0) {
            ASSERT_TRUE(record_manual_trade(trade(i), clock));
            tell(fd, fmt::format("T {}", i));
        }
    }
}

TEST(StoreDurability, KilledWriterLosesNothingItReported)
{
    testkit::TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);

    // The child re-executes this same test binary with a filter that runs only WriterChild, so the
    // writer is a separate process that can be killed.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::setenv(CHILD_DIR_VAR, dir.path().c_str(), 1);
        ::setenv(CHILD_FD_VAR, std::to_string(pipe_fds[1]).c_str(), 1);
        // Both argv slots hold the filter; the first serves only as the program name.
        char filter[] = "--gtest_filter=StoreDurability.WriterChild";
        char* argv[] = { filter, filter, nullptr };
        ::execv("/proc/self/exe", argv);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);

    std::set<std::int64_t> messages;
    std::set<int> trades;
    std::FILE* reports = ::fdopen(pipe_fds[0], "r");
    char line[64];
    // Reading stops after 600 message reports, or earlier if the child exits. Each report is a
    // letter, a space and a number, so parsing starts at offset 2.
    while (messages.size() < 600 && std::fgets(line, sizeof line, reports)) {
        if (line[0] == 'M')
            messages.insert(std::atoll(line + 2));
        else if (line[0] == 'T')
            trades.insert(std::atoi(line + 2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(reports);
    // The child must have died from the signal; a writer that exited by itself means it stopped
    // before the kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;
    ASSERT_EQ(messages.size(), 600u);

    auto db = open_app_db(dir.path()).value();
    auto const stored = chat_history(*db, -1).value();
    std::set<std::int64_t> stored_ids;
    for (auto const& message : stored) {
        stored_ids.insert(message.id);
        // Content must equal "message" plus the row's own id, so ids must match the loop counter
        // 1, 2, 3 and so on in a fresh database.
        EXPECT_EQ(message.content, fmt::format("message {}", message.id));
    }
    // Reported ids must all be stored, but stored ids may outnumber them: a write can finish
    // before its report is sent.
    for (auto const id : messages)
        EXPECT_TRUE(stored_ids.contains(id)) << "message " << id << " was reported stored";

    std::ifstream in(dir.path() / "output" / "manual_trades_20260309.csv", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string const text = bytes.str();
    // A file that does not end in CRLF means the kill left a row half written.
    ASSERT_TRUE(text.ends_with("\r\n")) << "torn last line";
    auto const table = parse_csv(text);
    ASSERT_EQ(table.header.size(), 9u);
    // For the same reason, there may be more rows than reported trades.
    ASSERT_GE(table.rows.size(), trades.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        // Row i holds trade 3 * (i + 1): row 0 is trade 3, and row 1 is trade 6.
        int const number = static_cast<int>(3 * (i + 1));
        ASSERT_EQ(table.rows[i].size(), 9u) << "row " << i;
        EXPECT_EQ(table.rows[i][7], trade(number).notes) << "row " << i;
    }
}
