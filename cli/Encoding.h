// What encoding a render of the instance produces, from its parameters as the
// host sees them: the print switch decides between Rec.709 display and the
// LogC3/AWG3 working encoding; bypass leaves the source's own.
#ifndef LUMBRA_CLI_ENCODING_H
#define LUMBRA_CLI_ENCODING_H

#include "host/Host.h"

namespace lumbra::cli {

struct RenderedEncoding {
    enum Kind { Unknown, Display709, LogC3Awg3, Source } kind = Unknown;
    // A print strength or mix below 1 blends in another encoding.
    bool blended = false;
};

RenderedEncoding renderedEncoding(const host::Instance& inst);

}  // namespace lumbra::cli

#endif
