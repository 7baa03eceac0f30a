// One effect instance: the clips and parameters it reads, the render action that turns them into
// one pipeline record and a frame, and the is-identity answer.
#ifndef LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_H
#define LUMBRA_PLUGIN_LUMBRA_PRO_PLUGIN_H

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "lut/CubeLut3D.h"
#include "ofxsImageEffect.h"
#include "pipeline/RecordFields.h"
#include "pipeline/kernel/LumbraParams.h"
#include "plugin/panel/ParamTable.h"

namespace lumbra::plugin {

class LumbraProPlugin : public OFX::ImageEffect {
public:
    explicit LumbraProPlugin(OfxImageEffectHandle handle);
    ~LumbraProPlugin() override;

    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    void getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

    // Handed to the CPU pipeline with the instance as context; polled from its worker threads.
    static bool abortCallback(void* context);

    // The guide window: section 0 is the pipeline overview, 1 to 7 the stages in tab order; an
    // index outside 0 ... 7 has an empty title and text.
    static std::string sectionTitle(int index);
    static std::string sectionInfoText(int index);
    // The plug-in icon beside the bundle's LUT folder; "" when that folder is not found.
    static std::string iconPath();
    void showHelp(int index);

private:
    [[noreturn]] void failRender(const std::string& message);
    // A worker of the CPU pipeline that could not start: a memory failure, or the message naming
    // the thread limit.
    [[noreturn]] void failThreadStart(const std::system_error& e);
    // Clears the message of an earlier failed render, after a good one.
    void clearRenderError();
    // Where the frame of these bounds sits in the project, and how wide the project's format is.
    void placeInProject(LumbraParams& p, const OfxRectI& bounds);
    // The GPU render dispatch: the whole frame on the host's OpenCL queue, or a refusal.
    void renderOnGpu(const OFX::RenderArguments& args, OFX::Image& src, OFX::Image& dst, int width, int height,
                     const LumbraParams& p, const std::shared_ptr<const lut::CubeLut3D>& stockLut,
                     const std::shared_ptr<const lut::CubeLut3D>& printLut);
    void fillRecord(LumbraParams& p, double time) const;
    // Whether the same source frame can render differently at another time (animated grain).
    bool outputMayVaryWithTime() const;

    // Stage tabs: one stage of the panel at a time, stepped with wrap-around.
    void stepStage(bool forward);
    void updateVisibility();

    // Look presets and reset. Values are doubles throughout: booleans 1 or 0, choices their option
    // index.
    std::map<std::string, double> presetTarget(int preset) const;
    double lookValue(const std::string& name, double time, bool atTime) const;
    void setLookDefaults();
    void applyQuickPreset(int preset);
    bool lookMatchesPreset(int preset) const;
    void markCustomIfLookParam(const std::string& name, double time, bool atTime);
    void resetAllParams();

    // The parameter handles, one per row of the panel table and in its order, with the record field
    // each fills. Rows only ever name parameters the table declares, so every lookup by name finds one.
    struct RowHandle {
        const ParamRow* row = nullptr;
        OFX::Param* param = nullptr;
        const pipeline::RecordField* field = nullptr;
    };
    const RowHandle& rowHandle(const std::string& name) const;
    bool isOn(const RowHandle& h) const;  // a switch, or a choice away from its first option
    double valueOf(const RowHandle& h, double time, bool atTime) const;
    double defaultOf(const RowHandle& h) const;
    void setValueOf(const RowHandle& h, double value);
    static bool holdsValue(const RowHandle& h);

    OFX::Clip* dstClip = nullptr;
    OFX::Clip* srcClip = nullptr;

    // The few the instance reads by themselves: tabs, presets, identity and the seed hash.
    OFX::ChoiceParam* uiTab = nullptr;
    OFX::ChoiceParam* quickPreset = nullptr;
    OFX::BooleanParam* bypass = nullptr;
    OFX::DoubleParam* masterMix = nullptr;
    OFX::BooleanParam* grainAnimate = nullptr;

    // True while a render error posted by this instance may still be on show.
    std::atomic<bool> renderErrorShown{false};

    std::vector<RowHandle> rows;
    std::map<std::string, size_t> rowIndex;
    // The parameters a look preset sets, in their write order (WriteOrder.h), and their names.
    std::vector<const RowHandle*> lookRows;
    std::set<std::string> lookParamNames;
    // The switches and choices some row's visibility follows.
    std::set<std::string> gateNames;
};

}  // namespace lumbra::plugin

#endif
