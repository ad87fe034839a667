/*
 * Wraps the SQLite C API in owning types: a Connection closes its handle, and a Statement
 * finalizes its handle and turns binding, stepping and strictly typed column reads into ErrorOr
 * results. Db pairs a connection with a mutex; `lock_db` hands out a DbGuard, and once a guard is
 * destroyed during exception unwinding, every later lock attempt fails. `open_db` opens the file,
 * sets extended result codes and a busy timeout, then applies the schema. The app config is stored
 * as one JSON text row in settings, written by `config_set` and read by a SAX reader in
 * `config_get`.
 */
#include <halvorn/app/store/database.h>
#include <halvorn/core/json.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <fmt/format.h>

namespace halvorn {

// Every CREATE uses IF NOT EXISTS, so the batch can run on each open without touching existing
// tables. WAL mode persists in the database file.
char const* const SCHEMA_BATCH =
    "PRAGMA journal_mode = WAL;\n"
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "    key TEXT PRIMARY KEY,\n"
    "    value TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS follow_list (\n"
    "    ticker TEXT PRIMARY KEY,\n"
    "    load_bearing INTEGER NOT NULL DEFAULT 0,\n"
    "    added_at INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    role TEXT NOT NULL CHECK (role IN ('user','assistant')),\n"
    "    content TEXT NOT NULL,\n"
    "    reasoning TEXT,\n"
    "    exclude_from_context INTEGER NOT NULL DEFAULT 0,\n"
    "    created_at INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS pending_actions (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    action_type TEXT NOT NULL,\n"
    "    summary TEXT NOT NULL,\n"
    "    payload TEXT NOT NULL,\n"
    "    status TEXT NOT NULL DEFAULT 'pending',\n"
    "    created_at INTEGER NOT NULL\n"
    ");\n";

std::int64_t now_unix_ms()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // Clamps a clock set before the epoch to 0, so stored timestamps are never negative.
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// ---- Connection ----

Connection::~Connection()
{
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    // Self-assignment is skipped, so the handle is not closed and then kept. Otherwise the current
    // handle is closed before taking over the other's.
    if (this != &other) {
        if (m_handle)
            sqlite3_close_v2(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

std::string Connection::last_error() const
{
    // A null handle is reported as out of memory, the case in which sqlite3_open_v2 leaves no
    // handle.
    return m_handle ? sqlite3_errmsg(m_handle) : "out of memory";
}

ErrorOr<void> Connection::execute_batch(char const* sql)
{
    char* message = nullptr;
    // sqlite3_exec runs each statement in the batch in turn and stops at the first failure. Its
    // message buffer is allocated by SQLite, so it is released with sqlite3_free after being
    // copied.
    if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : last_error();
        sqlite3_free(message);
        return fail(std::move(text));
    }
    return {};
}

std::int64_t Connection::changes() const
{
    return sqlite3_changes64(m_handle);
}

std::int64_t Connection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

// ---- Statement ----

ErrorOr<Statement> Statement::prepare(Connection& connection, std::string_view sql)
{
    sqlite3_stmt* handle = nullptr;
    // The explicit byte length means the SQL text needs no terminating NUL. Finalizing a null
    // handle after a failed prepare is a no-op.
    if (sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &handle, nullptr) != SQLITE_OK) {
        sqlite3_finalize(handle);
        return fail(connection.last_error());
    }
    return Statement(connection, handle);
}

Statement::~Statement()
{
    if (m_handle)
        sqlite3_finalize(m_handle);
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection)
    , m_handle(std::exchange(other.m_handle, nullptr))
{
}

ErrorOr<void> Statement::bind_text(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive this call.
    if (sqlite3_bind_text64(m_handle, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return fail(m_connection->last_error());
    return {};
}

ErrorOr<void> Statement::bind_int(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_handle, index, value) != SQLITE_OK)
        return fail(m_connection->last_error());
    return {};
}

ErrorOr<void> Statement::bind_null(int index)
{
    if (sqlite3_bind_null(m_handle, index) != SQLITE_OK)
        return fail(m_connection->last_error());
    return {};
}

ErrorOr<bool> Statement::step()
{
    // SQLITE_ROW maps to true and SQLITE_DONE to false; any other code becomes the connection's
    // error message.
    int const rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return fail(m_connection->last_error());
}

ErrorOr<void> Statement::run()
{
    // Runs a single step, which completes an INSERT, UPDATE or DELETE. A query that returns rows
    // would stop after its first row.
    TRY(step());
    return {};
}

static char const* column_type_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "Integer";
    case SQLITE_FLOAT:
        return "Real";
    case SQLITE_TEXT:
        return "Text";
    case SQLITE_BLOB:
        return "Blob";
    default:
        return "Null";
    }
}

std::string Statement::column_type_error(int index) const
{
    char const* name = sqlite3_column_name(m_handle, index);
    return fmt::format("Invalid column type {} at index: {}, name: {}", column_type_name(sqlite3_column_type(m_handle, index)),
        index, name ? name : "");
}

ErrorOr<std::int64_t> Statement::column_int(int index) const
{
    // No type coercion: a TEXT or REAL value in this column is an error rather than a converted
    // number.
    if (sqlite3_column_type(m_handle, index) != SQLITE_INTEGER)
        return fail(column_type_error(index));
    return static_cast<std::int64_t>(sqlite3_column_int64(m_handle, index));
}

ErrorOr<std::string> Statement::column_text(int index) const
{
    if (sqlite3_column_type(m_handle, index) != SQLITE_TEXT)
        return fail(column_type_error(index));
    // The text is fetched before its byte count, the order SQLite needs for the count to match the
    // returned text.
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_handle, index));
    int const size = sqlite3_column_bytes(m_handle, index);
    return std::string(text ? text : "", static_cast<std::size_t>(size));
}

ErrorOr<std::optional<std::string>> Statement::column_optional_text(int index) const
{
    // NULL becomes an empty optional; any other non-text type is still an error.
    if (sqlite3_column_type(m_handle, index) == SQLITE_NULL)
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(column_text(index)));
}

// ---- Db and its lock ----

DbGuard::DbGuard(Db& db, std::unique_lock<std::mutex> lock)
    : m_db(&db)
    , m_lock(std::move(lock))
    , m_exceptions_at_lock(std::uncaught_exceptions())
{
}

DbGuard::~DbGuard()
{
    // Poisons the Db only when this guard still holds the lock and more exceptions are in flight
    // than when it was made. That means it is being destroyed during unwinding from an exception
    // thrown while locked.
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_lock)
        m_db->m_poisoned = true;
}

ErrorOr<DbGuard> lock_db(Db& db)
{
    // Blocks until the mutex is free, then refuses to hand it out while the Db is poisoned.
    std::unique_lock lock(db.m_mutex);
    if (db.m_poisoned)
        return fail(std::string(DB_LOCK_POISONED));
    return DbGuard(db, std::move(lock));
}

ErrorOr<std::unique_ptr<Db>> open_db(std::filesystem::path const& file)
{
    sqlite3* handle = nullptr;
    int const rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The Connection takes the handle even when opening fails, so a partly opened handle is still
    // closed on return.
    Connection connection(handle);
    if (rc != SQLITE_OK)
        return fail(connection.last_error());
    sqlite3_extended_result_codes(handle, 1);
    // A connection waits up to 5000 ms for another connection's lock before reporting busy.
    if (sqlite3_busy_timeout(handle, 5000) != SQLITE_OK)
        return fail(connection.last_error());
    TRY(connection.execute_batch(SCHEMA_BATCH));
    return std::make_unique<Db>(std::move(connection));
}

ErrorOr<std::unique_ptr<Db>> open_app_db(std::filesystem::path const& data_dir)
{
    return open_db(data_dir / DB_FILE_NAME);
}

// ---- AppConfig ----

void to_json(nlohmann::ordered_json& json, AppConfig const& config)
{
    json = nlohmann::ordered_json::object();
    json["pct_mode"] = config.pct_mode;
    json["tape_summary_mode"] = config.tape_summary_mode;
}

std::string app_config_to_json(AppConfig const& config)
{
    return dump_json(nlohmann::ordered_json(config));
}

namespace {

// Reads the two members straight from the parser's events: a DOM would keep only the last of
// two equal keys, and a duplicated member must make the value unreadable.
class AppConfigReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Only a value with both members present yields a config.
    std::optional<AppConfig> result() const
    {
        if (!m_pct_mode || !m_tape_summary_mode)
            return {};
        return AppConfig { *m_pct_mode, *m_tape_summary_mode };
    }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, string_t const&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override
    {
        // A bare string at the top level is rejected. A string value is stored only for a known
        // key at depth 1 awaiting its value, and the pending key is then cleared.
        if (m_depth == 0)
            return false;
        if (m_depth == 1 && m_member) {
            *m_member = value;
            m_member = nullptr;
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override
    {
        // A top-level array is rejected. A top-level object raises the depth to 1, where the
        // members are read.
        if (m_depth == 0)
            return false;
        return open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        if (m_depth != 1)
            return true;
        std::optional<std::string>* member = nullptr;
        if (name == "pct_mode")
            member = &m_pct_mode;
        else if (name == "tape_summary_mode")
            member = &m_tape_summary_mode;
        if (!member)
            return true;
        // A repeated known key stops the parse. For example, {"pct_mode":"a","pct_mode":"b"}
        // fails, so `config_get` falls back to the default AppConfig.
        if (member->has_value())
            return false;
        m_member = member;
        return true;
    }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    // A non-string value for one of the two members, or a top-level value that is no object.
    bool scalar() { return m_depth > 1 || (m_depth == 1 && !m_member); }
    // An object or array given as the value of a known key is rejected.
    bool open()
    {
        if (m_depth == 1 && m_member)
            return false;
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    std::optional<std::string>* m_member = nullptr;
    std::optional<std::string> m_pct_mode;
    std::optional<std::string> m_tape_summary_mode;
};

}

std::optional<AppConfig> parse_stored_app_config(std::string_view text)
{
    AppConfigReader reader;
    // The final `true` makes the parse strict, so trailing text after the JSON value also fails.
    bool const ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    if (!ok)
        return {};
    return reader.result();
}

ErrorOr<AppConfig> config_get(Db& db)
{
    auto guard = TRY(lock_db(db));
    auto query = TRY(Statement::prepare(*guard, "SELECT value FROM settings WHERE key = ?1"));
    TRY(query.bind_text(1, "config"));
    // With no stored row, or a stored value that is not text or cannot be read, `config_get`
    // returns the default AppConfig instead of an error.
    if (!TRY(query.step()))
        return AppConfig {};
    auto const value = query.column_text(0);
    if (!value)
        return AppConfig {};
    return parse_stored_app_config(*value).value_or(AppConfig {});
}

ErrorOr<AppConfig> config_set(Db& db, AppConfig const& config)
{
    std::string const text = app_config_to_json(config);
    auto guard = TRY(lock_db(db));
    auto statement = TRY(Statement::prepare(*guard,
        "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    TRY(statement.bind_text(1, "config"));
    TRY(statement.bind_text(2, text));
    TRY(statement.run());
    return config;
}

}
