// Instances as a host creates them: construction fetches every clip and parameter by name and
// kind (a wrong name or kind would refuse the instance), in both contexts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

using lumbra::host::Bundle;
using lumbra::host::Plugin;

namespace {

class InstanceTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        bundle = Bundle::open(LUMBRA_TEST_BUNDLE_DIR, error).release();
        plugin = bundle ? bundle->plugin("com.lumbra.LumbraProPlus") : nullptr;
        if (plugin)
            describeStatus = plugin->describe();
    }
    // Checked per test: a failure in the suite set-up alone would only skip the tests.
    void SetUp() override
    {
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(describeStatus, kOfxStatOK);
    }
    static void TearDownTestSuite()
    {
        delete bundle;
        bundle = nullptr;
    }
    static Bundle* bundle;
    static Plugin* plugin;
    static OfxStatus describeStatus;
};

Bundle* InstanceTest::bundle = nullptr;
Plugin* InstanceTest::plugin = nullptr;
OfxStatus InstanceTest::describeStatus = kOfxStatFailed;

}  // namespace

TEST_P(InstanceTest, CreatesAndDestroysCleanlyWithDefaults)
{
    const std::string context = GetParam();
    ASSERT_EQ(plugin->describeInContext(context), kOfxStatOK);
    lumbra::host::clearRejectedCalls();

    OfxStatus status = kOfxStatFailed;
    std::unique_ptr<lumbra::host::Instance> instance = plugin->createInstance(context, &status);
    ASSERT_EQ(status, kOfxStatOK);
    ASSERT_NE(instance, nullptr);

    // A fresh instance holds the declared defaults, read back by the host.
    for (const std::string& name : instance->paramNames()) {
        const std::string type = instance->paramType(name);
        if (type != kOfxParamTypeDouble && type != kOfxParamTypeBoolean && type != kOfxParamTypeChoice)
            continue;
        const auto value = instance->value(name);
        ASSERT_TRUE(value.has_value()) << name;
        ASSERT_EQ(value->numbers.size(), 1u) << name;
        const auto* props = instance->param(name);
        const double def =
            type == kOfxParamTypeDouble ? props->getDouble(kOfxParamPropDefault) : props->getInt(kOfxParamPropDefault);
        EXPECT_EQ(value->numbers[0], def) << name;
    }
    instance.reset();
    for (const auto& call : lumbra::host::rejectedCalls())
        ADD_FAILURE() << lumbra::host::describe(call);
}

INSTANTIATE_TEST_SUITE_P(BothContexts, InstanceTest,
                         ::testing::Values(kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral));
