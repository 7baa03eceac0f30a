// Where the bundle's files are, found from the one file the dynamic loader names for the
// plug-in's own code. The layout is known here and nowhere else in the tree:
//
//   <bundle>/Contents/Linux-x86-64/LumbraPRO+.ofx   the plug-in binary
//   <bundle>/Contents/Linux-x86-64/lumbra-guide     the guide window program
//   <bundle>/Contents/Resources/LUTs/               the LUT folder, else a "luts" folder beside
//                                                   the folder that holds the bundle
//   <LUT folder>/../com.lumbra.LumbraProPlus.png    the icon
//
// The binary's file is asked for once per process (it cannot move while loaded); the folders are
// looked at on every call, so that a folder that appears later is found.
#ifndef LUMBRA_PLUGIN_BUNDLE_PATHS_H
#define LUMBRA_PLUGIN_BUNDLE_PATHS_H

#include <string>

namespace lumbra::plugin {

// The file that holds the plug-in's code; "" when the loader cannot say.
const std::string& pluginBinaryFile();

// The LUT folder of a plug-in binary at binaryFile; "" when neither candidate is a directory.
std::string lutFolderOf(const std::string& binaryFile);
// The icon that sits beside lutFolder; "" for a folder with no parent.
std::string iconFileOf(const std::string& lutFolder);
// The guide program beside binaryFile; "" for a file with no folder.
std::string guideProgramOf(const std::string& binaryFile);

// The same for this plug-in. bundleLutFolder is what the LUT cache is handed.
std::string bundleLutFolder();
std::string bundleIconFile();
std::string bundleGuideProgram();

}  // namespace lumbra::plugin

#endif
