#include "cli/Gpu.h"

#include <iostream>

#include "host/OpenCLDevice.h"

namespace lumbra::cli {

GpuOption parseGpuOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string& error)
{
    const std::string& a = args[i];
    if (a == "--gpu") {
        o.gpu = true;
        return GpuOption::Taken;
    }
    if (a != "--gpu-device" && a != "--list")
        return GpuOption::NotMine;
    if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return GpuOption::Bad;
    }
    const std::string& v = args[++i];
    if (a == "--list") {
        if (v != "gpus") {
            error = "--list takes gpus, not \"" + v + "\"";
            return GpuOption::Bad;
        }
        o.list = v;
        return GpuOption::Taken;
    }
    size_t used = 0;
    int n = -1;
    try {
        n = std::stoi(v, &used);
    } catch (...) {
        used = 0;
    }
    if (used != v.size() || n < 0) {
        error = "--gpu-device takes a device number from --list gpus, not \"" + v + "\"";
        return GpuOption::Bad;
    }
    o.gpu = true;
    o.gpuDevice = n;
    return GpuOption::Taken;
}

int listGpus()
{
    std::string why;
    const std::vector<std::string> names = host::OpenCLDevice::list(&why);
    if (names.empty()) {
        std::cerr << "lumbra-render: no GPU to list: " << why << "\n";
        return 2;
    }
    for (size_t i = 0; i < names.size(); ++i)
        std::cout << i << ": " << names[i] << "\n";
    return 0;
}

int chooseGpu(const Options& o, std::string& error)
{
    const int index = o.gpuDevice;
    std::string why;
    host::OpenCLDevice* device = host::OpenCLDevice::get(index, &why);
    if (device == nullptr) {
        error = "--gpu: " + why;
        return -1;
    }
    std::cerr << "lumbra-render: rendering on OpenCL device " << index << ": " << device->name() << "\n";
    return index;
}

}  // namespace lumbra::cli
