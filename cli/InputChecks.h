// What the image libraries do not check in a file's structure, checked before they read it: a
// damaged header or a short block otherwise renders as a wrong picture with no error.
//
// DPX: the first image element's bit depth, packing and descriptor, its data offset and the
// bytes its size needs against the file's size. EXR (single-part scanline files): every block
// present, inside the file, and as long as its channels' types need when stored uncompressed.
// Other formats, and the EXR layouts not listed, pass unchecked.
#ifndef LUMBRA_CLI_INPUT_CHECKS_H
#define LUMBRA_CLI_INPUT_CHECKS_H

#include <string>

namespace lumbra::cli {

// False with what is wrong in `reason` ("DPX bit depth 7 is not ..."); true when the file passes or
// is of a kind not checked here. A file that cannot be opened passes: its reader says why.
bool checkFileStructure(const std::string& path, std::string& reason);

}  // namespace lumbra::cli

#endif
