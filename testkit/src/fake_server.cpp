/*
 * Serves scripted HTTP answers on a loopback port through httplib, with its own worker thread and
 * a pool of workers. The constructor routes every method to Impl::serve, which turns the httplib
 * request into a RecordedRequest and logs it. Impl::answer then picks a handler by exact (method,
 * decoded path), and serve turns the FakeResponse into plain content or a content provider that
 * injects the scripted fault. Routes, the fallback, the log and the stop flag are shared between
 * test and worker threads under one mutex. The destructor sets the flag and wakes every pause
 * before stopping and joining, so that stalled providers return.
 */
#include <halvorn/testkit/fake_server.h>

#include <httplib.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace halvorn::testkit {

namespace {

// ASCII case-insensitive comparison: "Content-Type" matches "content-type", and a length mismatch
// fails before any character is looked at. The cast to unsigned char keeps tolower defined for
// bytes above 127.
bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Window bits 15 + 16 select the gzip wrapper rather than zlib's. The output buffer is
// deflateBound plus slack, so a single Z_FINISH call must finish the stream; anything short of
// Z_STREAM_END throws.
std::string gzip_bytes(std::string const& input)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, input.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int const rc = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

// Deflates zeros block by block, so the inflated size never sits in memory.
std::string gzip_of_zeros(std::size_t count)
{
    // Example for count 150000: blocks of 65536, 65536 and 18928 bytes, with only the last one
    // flushed with Z_FINISH. A count of 0 still makes one pass with Z_FINISH and yields a valid
    // gzip of nothing.
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    static unsigned char const zeros[1 << 16] = {};
    unsigned char out[1 << 16];
    std::string gz;
    std::size_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        std::size_t const take = std::min(left, sizeof zeros);
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = const_cast<Bytef*>(zeros);
        stream.avail_in = static_cast<uInt>(take);
        // Drains the output until deflate leaves room in the buffer, so no compressed bytes stay
        // inside zlib between blocks.
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            gz.append(reinterpret_cast<char const*>(out), sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return gz;
}

// The library listens with a backlog of 5, too few for a burst of concurrent clients (the extra
// connects wait for a SYN retry); a listening socket takes a new backlog on Linux.
class Listener : public httplib::Server {
public:
    // Calls listen again on the already-bound socket, so it must run after bind_to_any_port has
    // created it. The return value is ignored.
    void widen_backlog() { ::listen(svr_sock_, 256); }
};

// next counts the requests served, and answer clamps it to the last handler, so it may grow past
// the list.
struct Route {
    std::vector<FakeHandler> handlers; // one fixed or dynamic handler, or a sequence
    std::size_t next = 0;
};

}

// Linear scan that returns the first match in stored order.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (auto const& [key, value] : headers)
        if (same_name(key, name))
            return value;
    return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const
{
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](auto const& entry) { return same_name(entry.first, name); }));
}

// dump() gives compact JSON, and the content type stays at the default application/json.
FakeResponse FakeResponse::json(nlohmann::json const& document, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = document.dump();
    return response;
}

FakeResponse FakeResponse::text(std::string body, int status, std::string content_type)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.content_type = std::move(content_type);
    return response;
}

// Empty body, sent through the empty-content branch of serve.
FakeResponse FakeResponse::status_only(int status)
{
    FakeResponse response;
    response.status = status;
    response.content_type = "text/plain";
    return response;
}

FakeResponse FakeResponse::redirect(std::string location, int status)
{
    FakeResponse response = status_only(status);
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

// The body is compressed already and the gzip flag stays false, so serve does not compress it a
// second time. The Content-Encoding header is added here by hand.
FakeResponse FakeResponse::gzip_bomb(std::size_t inflated_bytes)
{
    FakeResponse response = text(gzip_of_zeros(inflated_bytes), 200, "application/json");
    response.headers.emplace_back("Content-Encoding", "gzip");
    return response;
}

FakeResponse FakeResponse::stream(std::vector<StreamPiece> pieces, int status, std::string content_type)
{
    FakeResponse response;
    response.status = status;
    response.content_type = std::move(content_type);
    response.stream_pieces = std::move(pieces);
    response.streamed = true;
    return response;
}

// Throws through read_fixture when the file cannot be opened.
FakeResponse FakeResponse::file(std::filesystem::path const& path, int status, std::string content_type)
{
    return text(read_fixture(path), status, std::move(content_type));
}

// mutex guards routes, fallback, log and stopping. The server, thread and port are set once in the
// constructor.
struct FakeServer::Impl {
    Listener server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake; // ends every stall when the server stops
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Route> routes;
    FakeHandler fallback;
    std::vector<RecordedRequest> log;

    // Waits for `duration` or until the server stops; true when it stopped.
    bool pause(std::chrono::milliseconds duration)
    {
        // wait_for with a predicate absorbs spurious wakeups and returns the predicate, so the
        // result is true only when stopping is set.
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, duration, [&] { return stopping; });
    }

    // The request is logged before its handler runs, so a request whose handler throws is still
    // counted. The handler is copied out and called without the lock held, so a handler may call
    // on() or requests() without deadlocking on the non-recursive mutex. Sequence example with
    // three answers: requests 1 to 3 take indexes 0, 1 and 2, and request 4 takes min(3, 2) = 2.
    FakeResponse answer(RecordedRequest const& request)
    {
        FakeHandler handler;
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
            auto it = routes.find({ request.method, request.path });
            if (it != routes.end() && !it->second.handlers.empty()) {
                Route& route = it->second;
                handler = route.handlers[std::min(route.next, route.handlers.size() - 1)];
                ++route.next;
            } else {
                handler = fallback;
            }
        }
        // Neither a route nor a fallback is set.
        if (!handler)
            return FakeResponse::text("no route", 404);
        return handler(request);
    }

    void serve(httplib::Request const& req, httplib::Response& res)
    {
        // req.path comes back decoded from httplib, so the query is cut from the raw target after
        // the first "?".
        RecordedRequest request;
        request.method = req.method;
        request.path = req.path;
        request.target = req.target;
        auto q = req.target.find('?');
        if (q != std::string::npos)
            request.query = req.target.substr(q + 1);
        for (auto const& [name, value] : req.headers)
            request.headers.emplace_back(name, value);
        request.body = req.body;

        FakeResponse response;
        try {
            response = answer(request);
        } catch (std::exception const& e) {
            response = FakeResponse::text(std::string("fake handler threw: ") + e.what(), 500);
        }

        // A stop during the delay ends the answer at once as a bare 503.
        if (response.delay_before_headers.count() > 0 && pause(response.delay_before_headers)) {
            res.status = 503;
            return;
        }

        res.status = response.status;
        for (auto const& [name, value] : response.headers)
            res.set_header(name, value);

        if (response.endless) {
            // An empty body becomes one space, so each write sends at least a byte. The provider
            // stops when the server is stopping or when sink.write fails because the client hung
            // up.
            auto chunk = std::make_shared<std::string>(response.body.empty() ? std::string(1, ' ') : response.body);
            res.set_chunked_content_provider(response.content_type, [this, chunk](std::size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(mutex);
                    if (stopping)
                        return false;
                }
                return sink.write(chunk->data(), chunk->size());
            });
            return;
        }
        if (response.streamed) {
            // Event streams are never compressed by the library, so each write reaches the
            // client as it was scripted.
            auto pieces = std::make_shared<std::vector<StreamPiece>>(std::move(response.stream_pieces));
            auto const hold = response.hold_open;
            auto const cut = response.cut_after_pieces;
            res.set_chunked_content_provider(response.content_type,
                [this, pieces, hold, cut](std::size_t, httplib::DataSink& sink) {
                    // The whole script runs in one provider call. A pause cut short by the stop,
                    // or a failed write, returns false and drops the connection.
                    for (auto const& piece : *pieces) {
                        if (piece.pause.count() > 0 && pause(piece.pause))
                            return false;
                        if (!piece.bytes.empty() && !sink.write(piece.bytes.data(), piece.bytes.size()))
                            return false;
                    }
                    if ((hold.count() > 0 && pause(hold)) || cut)
                        return false;
                    // done() sends the terminating chunk, which ends the body cleanly.
                    sink.done();
                    return true;
                });
            return;
        }

        // Compression happens before the length is fixed, so the declared length is the compressed
        // size.
        auto body = std::make_shared<std::string>(response.gzip ? gzip_bytes(response.body) : response.body);
        if (response.gzip)
            res.set_header("Content-Encoding", "gzip");
        // A cut of 0 on an empty body still takes the provider path and closes without writing.
        if (body->empty() && !response.close_after_bytes) {
            res.set_content("", response.content_type);
            return;
        }
        // A fixed-length provider keeps the bytes on the wire exactly as scripted (the library
        // compresses only plain bodies) and lets a fault cut the body short.
        auto const cut = response.close_after_bytes;
        auto const stall = response.stall_mid_body;
        auto const half = body->size() / 2;
        res.set_content_provider(body->size(), response.content_type,
            [this, body, cut, stall, half](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Cut example with a 10-byte body and a cut of 4: the first call writes bytes 0 to
                // 3 and returns false. Stall example with a 10-byte body: half is 5, so the first
                // call writes 0 to 4 and pauses, and the next call, at offset 5, writes the rest.
                // A cut larger than the body is never reached, and the body completes.
                std::size_t end = offset + length;
                if (cut)
                    end = std::min(end, *cut);
                if (stall.count() > 0 && offset < half)
                    end = std::min(end, half);
                if (end > offset && !sink.write(body->data() + offset, end - offset))
                    return false;
                if (cut && end >= *cut)
                    return false; // drop the connection with the body unfinished
                if (stall.count() > 0 && end == half && pause(stall))
                    return false;
                return true;
            });
    }
};

FakeServer::FakeServer()
    : m_impl(std::make_unique<Impl>())
{
    // The impl lives behind a unique_ptr, so the reference captured by the handler and the thread
    // stays valid until the destructor joins.
    auto& impl = *m_impl;
    // Enough workers for many concurrent clients while some answers stall.
    impl.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The keep-alive timeout is one second.
    impl.server.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this each answer waits on a delayed ACK.
    impl.server.set_tcp_nodelay(true);
    impl.server.set_payload_max_length(64 * 1024 * 1024);
    // Catch-all routes (not the pre-routing hook, which runs before the body is read).
    auto handler = [&impl](httplib::Request const& req, httplib::Response& res) { impl.serve(req, res); };
    // The ".*" patterns match every path for each of these six methods.
    impl.server.Get(".*", handler);
    impl.server.Post(".*", handler);
    impl.server.Put(".*", handler);
    impl.server.Patch(".*", handler);
    impl.server.Delete(".*", handler);
    impl.server.Options(".*", handler);
    // A result of 0 or below means the bind failed.
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0)
        throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    impl.server.widen_backlog();
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // Serve before the constructor returns, so the first request never races the listener.
    while (!impl.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is set under the lock before notify_all, so a pause about to wait still sees it. Waking
// stalled providers first lets the workers return so that stop and join can finish.
FakeServer::~FakeServer()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

int FakeServer::port() const { return m_impl->port; }

std::string FakeServer::base_url() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }

std::string FakeServer::url(std::string_view path_and_query) const
{
    return base_url() + std::string(path_and_query);
}

void FakeServer::on(std::string method, std::string path, FakeResponse response)
{
    // Each request gets its own copy of the captured response.
    on(std::move(method), std::move(path), [response](RecordedRequest const&) { return response; });
}

void FakeServer::on(std::string method, std::string path, FakeHandler handler)
{
    std::lock_guard lock(m_impl->mutex);
    // Replacing a route also restarts its sequence position at 0.
    m_impl->routes[{ std::move(method), std::move(path) }] = Route { { std::move(handler) }, 0 };
}

void FakeServer::on_sequence(std::string method, std::string path, std::vector<FakeResponse> responses)
{
    // The handlers are built before the lock is taken. An empty list leaves the route with no
    // handlers, so its requests go to the fallback.
    Route route;
    for (auto& response : responses)
        route.handlers.push_back([response](RecordedRequest const&) { return response; });
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[{ std::move(method), std::move(path) }] = std::move(route);
}

void FakeServer::otherwise(FakeHandler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->fallback = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, taken under the lock.
    return m_impl->log;
}

std::vector<RecordedRequest> FakeServer::requests_to(std::string_view path) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<RecordedRequest> out;
    // Compares the decoded path exactly and ignores the query.
    for (auto const& request : m_impl->log)
        if (request.path == path)
            out.push_back(request);
    return out;
}

std::size_t FakeServer::request_count() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log.size();
}

void FakeServer::clear_requests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

std::string read_fixture(std::filesystem::path const& path)
{
    // Binary mode keeps the bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("fixture not found: " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}
