#include <halvorn/app/shell_startup.h>

int main()
{
    return halvorn::app_main();
}
