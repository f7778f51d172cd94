// The fixture of GL tests that drive the Device: a hidden window's core
// context, a fresh log and a Device made on that context.
#pragma once

#include "rend/Device.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <memory>

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<GLTestContext>(4, 2, 64, 64, profile);
        ASSERT_TRUE(ctx->ready());
        device = new Device();
    }
    // The Device goes before its context.
    void TearDown() override { device.reset(); }

    // A fixture for an older driver's context sets this before SetUp.
    GLTestContext::Profile profile = GLTestContext::CoreForwardCompatible;
    std::unique_ptr<GLTestContext> ctx;
    TestLog log;
    Ref<Device> device;
};
