#pragma once

// A fake HTTP service on 127.0.0.1 for the network tests: scripted answers per method and path,
// a log of every request it got, and the faults real services show (stalls, a connection closed
// mid-body, 429/5xx, truncated or non-JSON bodies, a body streamed piece by piece).
//
//     FakeServer server;
//     server.on("GET", "/v8/finance/chart/SPY", FakeResponse::json(doc));
//     client.get(server.url("/v8/finance/chart/SPY?range=1d"));
//     EXPECT_EQ(server.requests().at(0).query, "range=1d");

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn::testkit {

struct RecordedRequest {
    std::string method;
    std::string path;  // decoded, without the query
    std::string query; // raw, as sent, without "?"
    std::string target; // path and query exactly as sent on the request line
    std::vector<std::pair<std::string, std::string>> headers; // names as sent, sorted by name
    std::string body;

    // First value of a header, the name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
};

// One write of a streamed answer, sent after its pause.
struct StreamPiece {
    std::chrono::milliseconds pause { 0 };
    std::string bytes;
};

struct FakeResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    // Waits this long before sending anything (a time-out before the headers).
    std::chrono::milliseconds delay_before_headers{ 0 };
    // Declares the whole body's length but sends only this many bytes, then closes the connection.
    std::optional<std::size_t> close_after_bytes;
    // Sends the headers and the first half of the body, then waits this long before the rest.
    std::chrono::milliseconds stall_mid_body{ 0 };
    // Sends the body gzip-compressed (with Content-Encoding: gzip).
    bool gzip = false;
    // Sends the body again and again, chunked, until the client hangs up: an answer without end.
    bool endless = false;
    // A streamed answer (chunked): these pieces in place of `body`, each its own write after its
    // own pause; then the connection stays open for `hold_open` (cut short when the server stops)
    // before the body ends. The library compresses text/plain and JSON for a client that accepts
    // gzip, which holds every piece back until the end: keep text/event-stream for timed pieces.
    std::vector<StreamPiece> stream_pieces;
    bool streamed = false;
    std::chrono::milliseconds hold_open { 0 };
    // Drops the connection after the pieces (and the hold), the body unfinished.
    bool cut_after_pieces = false;

    static FakeResponse json(nlohmann::json const& document, int status = 200);
    static FakeResponse text(std::string body, int status = 200, std::string content_type = "text/plain");
    static FakeResponse status_only(int status);
    static FakeResponse redirect(std::string location, int status = 302);
    // A small gzip body (sent as is, with Content-Encoding: gzip) that inflates to `inflated_bytes`
    // zero bytes.
    static FakeResponse gzip_bomb(std::size_t inflated_bytes);
    static FakeResponse stream(std::vector<StreamPiece> pieces, int status = 200,
        std::string content_type = "text/event-stream");
    // The fixture file's bytes as the body.
    static FakeResponse file(std::filesystem::path const& path, int status = 200,
        std::string content_type = "application/json");
};

using FakeHandler = std::function<FakeResponse(RecordedRequest const&)>;

class FakeServer {
public:
    // Binds 127.0.0.1 on a free port and starts serving; throws when it cannot.
    FakeServer();
    ~FakeServer(); // wakes any stalled answer, stops and joins
    FakeServer(FakeServer const&) = delete;
    FakeServer& operator=(FakeServer const&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string base_url() const;
    // base_url() + path_and_query, e.g. url("/v2/x?y=1").
    std::string url(std::string_view path_and_query) const;

    // Every request for (method, path) gets this answer; a later call for the same route replaces it.
    void on(std::string method, std::string path, FakeResponse response);
    void on(std::string method, std::string path, FakeHandler handler);
    // Answers in turn; the last one repeats once the list is used up.
    void on_sequence(std::string method, std::string path, std::vector<FakeResponse> responses);
    // Answers every request that no route matches (default: 404 "no route").
    void otherwise(FakeHandler handler);

    // The requests received so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    std::size_t request_count() const;
    void clear_requests();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The text of a file under a test data folder, for fixtures in the services' real shapes.
std::string read_fixture(std::filesystem::path const& path);

}
