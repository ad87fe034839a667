/*
 * Passes control to app_main; its result becomes the process exit status.
 */
#include <halvorn/app/startup/startup.h>

int main()
{
    return halvorn::app_main();
}
