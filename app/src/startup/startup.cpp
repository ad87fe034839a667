/*
 * Prepares the application's data folder, database and shared state, then runs the GTK shell until
 * it quits. The shell configuration is built first on a separate thread with an 8 MiB stack and
 * handed back through a result struct after the join. `app_main` then creates the shell and runs
 * `setup_app` as its setup hook, which opens the database, registers the shared states and starts
 * the scan loop. Every exit goes through `end_process`, which flushes stdio and skips static
 * destructors.
 */
#include <halvorn/app/startup/startup.h>

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/database.h>
#include <halvorn/data/csvio.h>

#include <fmt/format.h>

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace halvorn {

// Picks the base folder by precedence: a non-empty absolute XDG_DATA_HOME, else HOME, else the
// password database's entry for the current user, joined with ".local/share". For example, with no
// XDG_DATA_HOME and HOME=/home/u the result is /home/u/.local/share/BUNDLE_IDENTIFIER. A relative
// XDG_DATA_HOME is ignored, but a relative home folder is an error.
ErrorOr<std::filesystem::path> resolve_data_dir()
{
    std::filesystem::path base;
    char const* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        char const* home = std::getenv("HOME");
        if (!home || !*home) {
            passwd const* entry = getpwuid(getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || !*home || !std::filesystem::path(home).is_absolute())
            return fail(std::string("could not find the home folder of the current user"));
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / BUNDLE_IDENTIFIER;
}

ErrorOr<void> setup_app(App const& app)
{
    return setup_app(app, ScanLoopConfig {});
}

ErrorOr<void> setup_app(App const& app, ScanLoopConfig const& scan_loop)
{
    auto data_dir = TRY(resolve_data_dir());
    std::error_code error;
    // The error code form keeps an existing folder from being an error; the is_directory check
    // also catches a plain file at that path, for which the fallback message is used when no error
    // code was set.
    std::filesystem::create_directories(data_dir, error);
    if (error || !std::filesystem::is_directory(data_dir))
        return fail(fmt::format("could not create {}: {}", data_dir.string(),
            error ? error.message() : std::string("a file of that name is in the way")));

    // These steps run before the database opens: the output root is set, then the secret
    // environment overlay is synced.
    OUTPUT_ROOT.set(data_dir);
    sync_secret_env_overlay();
    std::shared_ptr<Db> db = TRY(open_app_db(data_dir));

    app.states().manage(std::move(db));
    app.states().manage(std::make_shared<ScanShared>());
    app.states().manage(std::make_shared<ChatRuns>());
    app.states().manage(std::make_shared<JobState>());
    // Must follow the `manage` calls, because `state<ScanShared>()` looks up the instance
    // registered just above.
    start_scan_loop(app, app.state<ScanShared>(), scan_loop);
    return {};
}

namespace {

struct ContextResult {
    std::optional<ShellConfig> config;
    std::string error;
};

// pthread entry point: the result travels through `out` and the return value is always null. On
// failure only `error` is set and `config` stays empty, which is how `app_main` tells the cases
// apart.
void* build_context(void* out)
{
    auto& result = *static_cast<ContextResult*>(out);
    auto data_dir = resolve_data_dir();
    if (!data_dir) {
        result.error = data_dir.error();
        return nullptr;
    }
    ShellConfig config;
    config.assets = &app_assets();
    config.website_data_dir = *data_dir / "webview";
    config.job_bodies = std::make_shared<JobBodies const>(default_job_bodies());
    result.config = std::move(config);
    return nullptr;
}

[[noreturn]] void end_process(int status)
{
    // std::_Exit does not flush stdio buffers, so pending output is written here first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Running tasks (the scan loop, jobs) end with the process; no static destructor may run under them.
    std::_Exit(status);
}

}

int app_main()
{
    // The application context is built on a thread of its own with a large stack.
    ContextResult context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, build_context, &context) != 0) {
        fmt::print(stderr, "unable to create thread with 8MiB stack\n");
        end_process(101);
    }
    pthread_attr_destroy(&attributes);
    // The join must finish before `context` is read, since the thread writes into it.
    pthread_join(thread, nullptr);
    if (!context.config) {
        fmt::print(stderr, "failed to build the application context: {}\n", context.error);
        end_process(101);
    }

    // Exit status 1 marks a shell that could not start; the other fatal paths use 101.
    auto shell = GtkShell::create(std::move(*context.config),
        [](App const& app, CommandCall call) { return dispatch_command(app, std::move(call)); });
    if (!shell) {
        fmt::print(stderr, "fatal: failed to start Halvorn: {}\n", shell.error());
        end_process(1);
    }
    if (auto setup = (*shell)->setup([](App const& app) { return setup_app(app); }); !setup) {
        fmt::print(stderr, "Failed to setup app: error encountered during setup hook: {}\n", setup.error());
        end_process(101);
    }
    (*shell)->run();
    end_process(0);
}

}
