// lumbra-render on the GPU: --gpu, --gpu-device N and --list gpus.
#ifndef LUMBRA_CLI_GPU_H
#define LUMBRA_CLI_GPU_H

#include <string>
#include <vector>

#include "cli/Options.h"

namespace lumbra::cli {

enum class GpuOption { NotMine, Taken, Bad };

// Reads a GPU option at args[i] (and its value, advancing i); Bad fills `error`.
GpuOption parseGpuOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string& error);

// Prints the OpenCL devices, one "N: name" a line; 0, or 2 without any device.
int listGpus();

// The device index for a --gpu render, said on standard error; -1 (with `error`) when the machine
// has no such device.
int chooseGpu(const Options& o, std::string& error);

}  // namespace lumbra::cli

#endif
