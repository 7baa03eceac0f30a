/*
 * Numbers the OpenCL devices for printing and checks the index of a GPU render by fetching that
 * device; both functions put the host's own reason into `error`.
 */
#include "cli/Gpu.h"

#include <iostream>
#include <vector>

#include "host/OpenCLDevice.h"

namespace lumbra::cli {

bool printGpus(std::ostream& out, std::string& error)
{
    std::string why;
    const std::vector<std::string> names = host::OpenCLDevice::list(why);
    // An empty list counts as failure, and `why` then supplies the reason.
    if (names.empty()) {
        error = "no GPU to list: " + why;
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i)
        out << i << ": " << names[i] << "\n";
    return true;
}

int chooseGpu(const Options& o, std::string& error)
{
    const int index = o.gpuDevice;
    std::string why;
    host::OpenCLDevice* device = host::OpenCLDevice::get(index, why);
    if (device == nullptr) {
        error = "--gpu: " + why;
        return -1;
    }
    std::cerr << "lumbra-render: rendering on OpenCL device " << index << ": " << device->name() << "\n";
    return index;
}

}  // namespace lumbra::cli
