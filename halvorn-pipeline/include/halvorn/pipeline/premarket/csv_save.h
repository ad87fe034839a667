#pragma once

// Saving the day's premarket_prep_<YYYYMMDD>.csv: the one file whose success decides how the
// pre-market job ends.

#include <halvorn/pipeline/premarket/run.h>

namespace halvorn {

// Writes the file; one line either way ("  ✅ Saved: {path}  (77 columns)" or the warning with the
// error's text). Sets premarket_csv_path on success only.
void save_premarket_csv(PremarketRunState& state);

}
