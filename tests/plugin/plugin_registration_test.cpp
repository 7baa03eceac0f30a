// Registration as the OFX layer performs it at load: the factory list and the plug-in record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ofxsImageEffect.h"
#include "plugin/LumbraProPluginFactory.h"

TEST(Registration, RepeatedCallsAppendTheSameSingleFactory)
{
    OFX::PluginFactoryArray first;
    OFX::Plugin::getPluginIDs(first);
    OFX::Plugin::getPluginIDs(first);
    OFX::PluginFactoryArray second;
    OFX::Plugin::getPluginIDs(second);

    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], nullptr);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_NE(dynamic_cast<lumbra::plugin::LumbraProPluginFactory*>(first[0]), nullptr);
}

TEST(Registration, FactoryIdentity)
{
    OFX::PluginFactoryArray ids;
    OFX::Plugin::getPluginIDs(ids);
    ASSERT_EQ(ids.size(), 1u);
    OFX::PluginFactory* f = ids[0];
    EXPECT_EQ(f->getID(), "com.lumbra.LumbraProPlus");
    EXPECT_EQ(f->getMajorVersion(), 1u);
    EXPECT_EQ(f->getMinorVersion(), 0u);
    // The identifier and version together name the plug-in to the dispatcher.
    EXPECT_EQ(f->getUID(), "com.lumbra.LumbraProPlus10");
    EXPECT_NE(f->getMainEntry(), nullptr);
}

TEST(Registration, ExportedEntryPointsDescribeOnePlugin)
{
    ASSERT_EQ(OfxGetNumberOfPlugins(), 1);
    OfxPlugin* p = OfxGetPlugin(0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(p->apiVersion, 1);
    EXPECT_STREQ(p->pluginIdentifier, "com.lumbra.LumbraProPlus");
    EXPECT_EQ(p->pluginVersionMajor, 1u);
    EXPECT_EQ(p->pluginVersionMinor, 0u);
    EXPECT_NE(p->setHost, nullptr);
    EXPECT_NE(p->mainEntry, nullptr);
    // The record is built once and stays put while the binary is loaded.
    EXPECT_EQ(OfxGetPlugin(0), p);
    EXPECT_EQ(OfxGetPlugin(1), nullptr);
    EXPECT_EQ(OfxGetPlugin(-1), nullptr);
}

TEST(Registration, ActionsBeforeLoadAndUnknownActionsAreRefusedWithoutThrowing)
{
    OfxPlugin* p = OfxGetPlugin(0);
    ASSERT_NE(p, nullptr);
    // No host has been given: describing cannot work, and must say so with a status.
    EXPECT_NE(p->mainEntry(kOfxActionDescribe, nullptr, nullptr, nullptr), kOfxStatOK);
    EXPECT_EQ(p->mainEntry("NoSuchAction", nullptr, nullptr, nullptr), kOfxStatErrFatal);
    // Load without a host is a missing host feature, not a crash.
    EXPECT_EQ(p->mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatErrMissingHostFeature);
}
