// Our OFX layer driven by our host, in-process, through a small probe effect: the action
// dispatch, descriptors, images and messages, and above all that no exception ever reaches the
// host, each arriving as the status a host expects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofx_probe_plugin.h"

namespace {

class OfxLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // In-process, the host hands itself over the way it does after loading a binary.
        OfxPlugin* p = OfxGetPlugin(0);
        p->setHost(lumbra::host::ofxHost());
        plugin = new lumbra::host::Plugin(p, "");
        describeStatus = plugin->describe();
        if (describeStatus == kOfxStatOK)
            describeStatus = plugin->describeInContext(kOfxImageEffectContextFilter);
    }
    static void TearDownTestSuite()
    {
        delete plugin;
        plugin = nullptr;
    }

    void SetUp() override
    {
        // Checked per test: a failure in the suite set-up alone would only skip the tests.
        ASSERT_EQ(OfxGetNumberOfPlugins(), 1);
        ASSERT_EQ(describeStatus, kOfxStatOK);
        lumbra::host::clearRejectedCalls();
        OfxStatus status = kOfxStatFailed;
        instance = plugin->createInstance(kOfxImageEffectContextFilter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override { instance.reset(); }

    lumbra::host::RenderResult renderAt(double time, lumbra::host::Image& out)
    {
        lumbra::host::Image in = lumbra::host::Image::make(3, 2, 0.25f);
        lumbra::host::RenderRequest request;
        request.time = time;
        return instance->render(in, out, request);
    }

    static lumbra::host::Plugin* plugin;
    static OfxStatus describeStatus;
    std::unique_ptr<lumbra::host::Instance> instance;
};

lumbra::host::Plugin* OfxLayerTest::plugin = nullptr;
OfxStatus OfxLayerTest::describeStatus = kOfxStatFailed;

}  // namespace

TEST_F(OfxLayerTest, DescriptorsHandOutOneObjectPerName)
{
    EXPECT_EQ(probe::gDescribe.context, OFX::eContextFilter);
    EXPECT_TRUE(probe::gDescribe.sameClipTwice);
    EXPECT_TRUE(probe::gDescribe.sameParamTwice);
    EXPECT_TRUE(probe::gDescribe.otherKindIsNull);
    EXPECT_EQ(probe::gDescribe.optionCount, 2);

    const lumbra::host::Descriptor d = *plugin->descriptor(kOfxImageEffectContextFilter);
    EXPECT_EQ(d.paramNames(), (std::vector<std::string>{"gain", "mode"}));
    const auto* mode = d.param("mode");
    EXPECT_EQ(mode->getStrings(kOfxParamPropChoiceOption), (std::vector<std::string>{"first", "second"}));
    // An option's explanation goes into the hint, the option itself stays short.
    EXPECT_EQ(mode->getString(kOfxParamPropHint), "second: the other one");
    EXPECT_EQ(d.param("gain")->getDouble(kOfxParamPropDefault), 2.0);
}

TEST_F(OfxLayerTest, RenderReadsParamsAndAddressesPixels)
{
    lumbra::host::Image out = lumbra::host::Image::make(3, 2, -1.0f);
    const auto result = renderAt(probe::kScale, out);
    ASSERT_EQ(result.status, kOfxStatOK);
    EXPECT_FALSE(result.identity);
    for (float v : out.pixels)
        EXPECT_EQ(v, 0.5f);
    for (const auto& call : lumbra::host::rejectedCalls())
        ADD_FAILURE() << lumbra::host::describe(call);
}

TEST_F(OfxLayerTest, ExceptionsBecomeStatuses)
{
    struct Case {
        int time;
        OfxStatus status;
    };
    const Case cases[] = {
        {probe::kThrowSuiteErrValue, kOfxStatErrValue},
        {probe::kThrowBadAlloc, kOfxStatErrMemory},
        {probe::kThrowStdException, kOfxStatFailed},
        {probe::kFetchWithWrongKind, kOfxStatFailed},
        {probe::kThrowHostInadequate, kOfxStatErrMissingHostFeature},
        // A worker thread without the resources to start is short of memory (its stack).
        {probe::kThrowThreadStartAgain, kOfxStatErrMemory},
        {probe::kThrowOtherSystemError, kOfxStatFailed},
    };
    for (const Case& c : cases) {
        lumbra::host::Image out = lumbra::host::Image::make(3, 2, -1.0f);
        EXPECT_EQ(renderAt(c.time, out).status, c.status) << "time " << c.time;
        for (float v : out.pixels)
            ASSERT_EQ(v, -1.0f) << "time " << c.time;
    }
}

TEST_F(OfxLayerTest, PersistentMessageTextIsNeverAFormat)
{
    lumbra::host::Image out = lumbra::host::Image::make(3, 2);
    EXPECT_EQ(renderAt(probe::kPostPercentMessage, out).status, kOfxStatFailed);
    const auto message = instance->persistentMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, kOfxMessageError);
    EXPECT_EQ(message->text, probe::kPercentMessage);

    EXPECT_EQ(renderAt(probe::kClearMessage, out).status, kOfxStatOK);
    EXPECT_FALSE(instance->persistentMessage().has_value());
}

TEST_F(OfxLayerTest, IdentityNamesTheClip)
{
    lumbra::host::Image out = lumbra::host::Image::make(3, 2, -1.0f);
    const auto result = renderAt(probe::kIdentity, out);
    EXPECT_EQ(result.status, kOfxStatOK);
    EXPECT_TRUE(result.identity);
    for (float v : out.pixels)
        EXPECT_EQ(v, 0.25f);
}
