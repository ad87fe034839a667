#pragma once

#include <halvorn/core/ny_time.h>

namespace halvorn {

// One OHLCV price bar as the data layer delivers it; lists of bars are kept oldest first.
struct Bar {
    NyDateTime time;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

}
