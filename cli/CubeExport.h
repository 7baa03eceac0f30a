// Baking the per-pixel part of a look into a .cube 3D LUT. The plug-in itself
// renders a lattice of camera code values, so the LUT is the pipeline's own
// result at each lattice point; the spatial stages are switched off first.
#ifndef LUMBRA_CLI_CUBE_EXPORT_H
#define LUMBRA_CLI_CUBE_EXPORT_H

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"

namespace lumbra::cli {

// The switches that leave out the spatial stages: halation, grain, stock detail, overlays.
std::vector<std::pair<std::string, host::ParamValue>> spatialStagesOff();

// An n-wide, n*n-high image of the lattice, code values 0 to 1: red along x,
// then green, then blue along the rows.
host::Image latticeImage(int n);

// The .cube text of a rendered lattice, red fastest, with DOMAIN 0 to 1.
std::string cubeText(const host::Image& rendered, int n, const std::string& title,
                     const std::vector<std::string>& comments);

// Switches the spatial stages off on `inst` (one user action), renders the lattice at `time`
// and writes the LUT to `path`; the exit status, with the message printed.
int exportCube(host::Instance& inst, double time, int n, const std::string& path);

}  // namespace lumbra::cli

#endif
