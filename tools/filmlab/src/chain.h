#ifndef LUMBRA_FILMLAB_CHAIN_H
#define LUMBRA_FILMLAB_CHAIN_H
// The plug-in's own per-pixel chain around the two LUTs, for judging them as they will
// be seen: the film matrix (in linear light), pre curve, stock LUT, post curve and clamp
// (the film-stock stage), default contrast, print LUT. Built from the pipeline's kernel functions and the LUT library's
// sampler, so it computes what the pipeline computes for a pixel of a flat area.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour.h"
#include "lut/CubeLut3D.h"
#include "pipeline/kernel/LumbraParams.h"

namespace filmlab {

// The record at the panel's defaults for the stages of the chain.
LumbraParams defaultChainParams();

// The film-stock stage's post curve at x, as the pipeline evaluates it (from its segment table).
float stockPostCurve(float x);

// LogC3 in, display code values out. Either LUT may be null (its stage is then skipped,
// as the pipeline skips a stage without a LUT).
Vec3 renderChain(const LumbraParams& p, const lumbra::lut::CubeLut3D* stock, const lumbra::lut::CubeLut3D* print,
                 const Vec3& logc3);

// The same inputs as one row of a frame through the whole CPU pipeline
// (RunLumbraCpuPipeline), with the record an instance would fill at the panel's defaults,
// less the stages that depend on neighbouring pixels or on chance (halation, development
// detail, grain): the colour stage runs at its defaults. Empty, with the reason
// in error, if the pipeline refuses the frame.
std::optional<std::vector<Vec3>> renderPipeline(const lumbra::lut::CubeLut3D* stock,
                                                const lumbra::lut::CubeLut3D* print, const std::vector<Vec3>& logc3,
                                                std::string& error);

// Reads <folder>/<key> with the LUT library's reader; null, with the reader's message in
// error, on failure.
std::shared_ptr<const lumbra::lut::CubeLut3D> readLut(const std::string& folder, const std::string& key,
                                                      std::string& error);

}  // namespace filmlab

#endif
