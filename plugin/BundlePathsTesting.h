// Seams for the tests of the bundle paths. Nothing in the product calls these but
// loaderBinaryFile, which pluginBinaryFile asks once.
#ifndef LUMBRA_PLUGIN_BUNDLE_PATHS_TESTING_H
#define LUMBRA_PLUGIN_BUNDLE_PATHS_TESTING_H

#include <string>

namespace lumbra::plugin::BundlePathsTesting {

// What the dynamic loader says about the plug-in's own code, asked anew; "" if it cannot say.
std::string loaderBinaryFile();

// Makes the bundle... functions start from this file instead, as if the plug-in were loaded from
// there; "" restores the loader's answer. Lets a test place a bundle layout anywhere.
void setBinaryFile(const std::string& file);

}  // namespace lumbra::plugin::BundlePathsTesting

#endif
