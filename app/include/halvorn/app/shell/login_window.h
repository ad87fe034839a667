#pragma once

// The broker login window on the window layer's secondary windows.

#include <halvorn/app/secrets/schwab_login.h>
#include <halvorn/app/shell/shell.h>

namespace halvorn {

// The login's view of the shell, over the application handle.
SchwabLoginShellHandle login_shell_for(App const& app);

}
