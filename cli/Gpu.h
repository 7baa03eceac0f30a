// lumbra-render on the GPU: the device of --gpu and --gpu-device N, and --list gpus.
#ifndef LUMBRA_CLI_GPU_H
#define LUMBRA_CLI_GPU_H

#include <ostream>
#include <string>

#include "cli/Options.h"

namespace lumbra::cli {

// Prints the OpenCL devices, one "N: name" a line; false with `error` without any device.
bool printGpus(std::ostream& out, std::string& error);

// The device index for a --gpu render, said on standard error; -1 (with `error`) when the machine
// has no such device.
int chooseGpu(const Options& o, std::string& error);

}  // namespace lumbra::cli

#endif
