// Parameter records for tests and benchmarks, so that "the panel's defaults" and "everything off"
// mean one thing wherever a record is built by hand rather than by the plug-in instance.
#ifndef LUMBRA_TESTS_SUPPORT_RECORDS_H
#define LUMBRA_TESTS_SUPPORT_RECORDS_H

#include "pipeline/kernel/LumbraParams.h"

namespace lbtest {

// Every byte zero, as the instance's zero-fill leaves it (mix 0: the source comes back).
LumbraParams zeroRecord();

// Every stage off and the working image the source itself: full mix, LogC3 passed through, no
// working linearisation, white balance at its 6500 K neutral.
LumbraParams neutralRecord();

// The record as the instance fills it from the panel defaults at frame 0: stock 250D and print
// Kodak 2383 Film Print, both 65 points with the unit domain.
LumbraParams panelDefaultRecord();

// One stage's controls at their panel defaults, the stage switched on; the rest of `p` untouched.
void setHalationDefaults(LumbraParams& p);
// The stock's strength and curves and its development detail; not the LUT choice or its size.
void setFilmStockDefaults(LumbraParams& p);
// Not the seed, which the instance hashes from the seed control and the time.
void setGrainDefaults(LumbraParams& p);

}  // namespace lbtest

#endif
