#include <halvorn/app/shell/startup.h>

int main()
{
    return halvorn::app_main();
}
