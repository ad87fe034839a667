#pragma once

// The application database: one SQLite connection for the whole process, guarded by one mutex.
// Every statement is prepared anew and runs with bound parameters; nothing runs in a transaction.

#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace halvorn {

inline constexpr char const* DB_FILE_NAME = "halvorn.db";
inline constexpr char const* DB_LOCK_POISONED = "database lock poisoned — restart the app";

extern char const* const SCHEMA_BATCH;

// Milliseconds since the Unix epoch from the system clock; 0 for a clock before 1970.
std::int64_t now_unix_ms();

// An open SQLite connection; closes on destruction.
class Connection {
public:
    explicit Connection(sqlite3* handle) : m_handle(handle) {}
    ~Connection();
    Connection(Connection&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    sqlite3* handle() const { return m_handle; }
    // SQLite's description of the connection's last failure.
    std::string last_error() const;
    // Runs a batch of statements with no parameters.
    ErrorOr<void> execute_batch(char const* sql);
    std::int64_t changes() const;
    std::int64_t last_insert_rowid() const;

private:
    sqlite3* m_handle = nullptr;
};

// One prepared statement. bind_* use 1-based indexes (?1, ?2 ...), column readers 0-based.
class Statement {
public:
    static ErrorOr<Statement> prepare(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;

    ErrorOr<void> bind_text(int index, std::string_view value);
    ErrorOr<void> bind_int(int index, std::int64_t value);
    ErrorOr<void> bind_null(int index);

    // True when a row is ready, false at the end of the rows.
    ErrorOr<bool> step();
    // Steps a statement that returns no rows.
    ErrorOr<void> run();

    ErrorOr<std::int64_t> column_int(int index) const;
    ErrorOr<std::string> column_text(int index) const;
    ErrorOr<std::optional<std::string>> column_optional_text(int index) const;

private:
    Statement(Connection& connection, sqlite3_stmt* handle) : m_connection(&connection), m_handle(handle) {}
    std::string column_type_error(int index) const;

    Connection* m_connection;
    sqlite3_stmt* m_handle;
};

class DbGuard;

// The managed state holding the process's one connection.
class Db {
public:
    explicit Db(Connection connection) : m_connection(std::move(connection)) {}
    Db(Db const&) = delete;
    Db& operator=(Db const&) = delete;

private:
    friend class DbGuard;
    friend ErrorOr<DbGuard> lock_db(Db& db);

    std::mutex m_mutex;
    bool m_poisoned = false;
    Connection m_connection;
};

// Holds the Db mutex. Leaving the guard's scope by an exception marks the Db poisoned for the
// rest of the process, since the failed operation may have left its work half done.
class DbGuard {
public:
    DbGuard(DbGuard&& other) noexcept = default;
    DbGuard& operator=(DbGuard&&) = delete;
    ~DbGuard();

    Connection& operator*() const { return m_db->m_connection; }
    Connection* operator->() const { return &m_db->m_connection; }

private:
    friend ErrorOr<DbGuard> lock_db(Db& db);
    DbGuard(Db& db, std::unique_lock<std::mutex> lock);

    Db* m_db;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions_at_lock;
};

ErrorOr<DbGuard> lock_db(Db& db);

// Opens (creating when missing) the database file with a busy timeout of 5000 ms and runs the
// schema batch.
ErrorOr<std::unique_ptr<Db>> open_db(std::filesystem::path const& file);
// The database `halvorn.db` directly inside the application data directory.
ErrorOr<std::unique_ptr<Db>> open_app_db(std::filesystem::path const& data_dir);

// The user's display settings, stored as the JSON text of the settings row "config".
struct AppConfig {
    std::string pct_mode = "percent";
    std::string tape_summary_mode = "deterministic";

    bool operator==(AppConfig const&) const = default;
};

// {pct_mode, tape_summary_mode} in that order.
void to_json(nlohmann::ordered_json& json, AppConfig const& config);
// The stored form: compact JSON, pct_mode first, no white space.
std::string app_config_to_json(AppConfig const& config);
// A stored value: an object holding both members as strings (extra members ignored). A member
// given twice, a missing or non-string member or text that is not JSON gives nothing.
std::optional<AppConfig> parse_stored_app_config(std::string_view text);

// Reads the settings; defaults when there is no row or it does not read as an AppConfig.
ErrorOr<AppConfig> config_get(Db& db);
// Writes the settings and returns them as given.
ErrorOr<AppConfig> config_set(Db& db, AppConfig const& config);

}
