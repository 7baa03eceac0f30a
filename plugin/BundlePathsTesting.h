// A seam for the tests of the bundle paths. Nothing in the product calls it.
#ifndef LUMBRA_PLUGIN_BUNDLE_PATHS_TESTING_H
#define LUMBRA_PLUGIN_BUNDLE_PATHS_TESTING_H

#include <string>

namespace lumbra::plugin::BundlePathsTesting {

// Makes bundleLutFolder, bundleIconFile and bundleGuideProgram start from this file instead, as
// if the plug-in were loaded from there; "" restores the loader's answer. Lets a test place a
// bundle layout anywhere.
void setBinaryFile(const std::string& file);

}  // namespace lumbra::plugin::BundlePathsTesting

#endif
