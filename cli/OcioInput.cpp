/*
 * Turns a colour space name into a ready CPU conversion to ARRI LogC3, then runs that conversion
 * over images in place. openOcioInput loads the config, checks that it has the names needed and
 * builds one processor from two chained transforms. applyOcioInput takes the result as const, so
 * the same object serves one image after another. Library exceptions stop at these two functions
 * and come back as a message.
 */
#include "cli/OcioInput.h"

#include <OpenColorIO/OpenColorIO.h>
#include <cstddef>
#include <cstdlib>
#include <exception>

namespace OCIO = OCIO_NAMESPACE;

namespace lumbra::cli {

struct OcioInput {
    std::string name, config;
    OCIO::ConstCPUProcessorRcPtr cpu;
};

namespace {

// OpenColorIO's built-in transform from the working encoding to ACES2065-1.
constexpr const char* kLogC3ToAces = "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1";

}  // namespace

std::shared_ptr<const OcioInput> openOcioInput(const std::string& name, const std::string& configPath,
                                               std::string& error)
{
    const char* env = std::getenv("OCIO");
    // A given path beats $OCIO, and a variable set to nothing counts as no config, like one that
    // is not set.
    const std::string path = !configPath.empty() ? configPath : env ? env : "";
    if (path.empty()) {
        error = "--ocio-in needs an OpenColorIO config: set OCIO or give --ocio-config FILE";
        return nullptr;
    }
    try {
        OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(path.c_str());
        // Looked up before the processor is built, so that a mistyped name is answered with the
        // config's own list instead of a library exception.
        if (!config->getColorSpace(name.c_str())) {
            std::string known;
            for (int i = 0; i < config->getNumColorSpaces(); ++i)
                known += std::string(i ? ", " : "") + "\"" + config->getColorSpaceNameByIndex(i) + "\"";
            error = "the OpenColorIO config " + path + " has no colour space \"" + name + "\" (it has " + known + ")";
            return nullptr;
        }
        if (!config->hasRole(OCIO::ROLE_INTERCHANGE_SCENE)) {
            error = "the OpenColorIO config " + path + " has no " + OCIO::ROLE_INTERCHANGE_SCENE +
                    " role, through which --ocio-in reaches ARRI LogC3 (EI800)";
            return nullptr;
        }
        auto toAces = OCIO::ColorSpaceTransform::Create();
        toAces->setSrc(name.c_str());
        toAces->setDst(OCIO::ROLE_INTERCHANGE_SCENE);
        // The built-in style runs from LogC3 to ACES, so it is inverted here. The group applies
        // its members in the order they are appended: source to ACES must come first.
        auto toLogC3 = OCIO::BuiltinTransform::Create();
        toLogC3->setStyle(kLogC3ToAces);
        toLogC3->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        auto group = OCIO::GroupTransform::Create();
        group->appendTransform(toAces);
        group->appendTransform(toLogC3);
        auto conversion = std::make_shared<OcioInput>();
        conversion->name = name;
        conversion->config = path;
        // Exact maths, not the fast approximations: the plate is the reference.
        conversion->cpu = config->getProcessor(group)->getOptimizedCPUProcessor(
            OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS);
        return conversion;
    } catch (const std::exception& e) {
        error = "cannot use the OpenColorIO config " + path + " for --ocio-in \"" + name + "\": " + e.what();
        return nullptr;
    }
}

bool applyOcioInput(const OcioInput& conversion, host::Image& image, std::string& error)
{
    // stride() counts floats while OpenColorIO wants bytes: unpadded rows of 1920 RGBA pixels are
    // 7680 floats, so 30720 bytes.
    try {
        // The image's rows, bottom first, each of width RGBA pixels, `stride` floats apart.
        OCIO::PackedImageDesc rows(image.at(image.x1, image.y1), image.width(), image.height(), 4, OCIO::BIT_DEPTH_F32,
                                   sizeof(float), 4 * sizeof(float), std::ptrdiff_t(image.stride() * sizeof(float)));
        conversion.cpu->apply(rows);
        return true;
    } catch (const std::exception& e) {
        error = "OpenColorIO could not convert from \"" + conversion.name + "\": " + e.what();
        return false;
    }
}

std::string describeOcioInput(const OcioInput& conversion)
{
    return "\"" + conversion.name + "\" of " + conversion.config + " to ARRI LogC3 (EI800) / AWG3";
}

}  // namespace lumbra::cli
