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
        ctx = std::make_unique<GLTestContext>();
        ASSERT_TRUE(ctx->ready());
        device = new Device();
    }
    // The Device goes before its context.
    void TearDown() override { device.reset(); }

    std::unique_ptr<GLTestContext> ctx;
    TestLog log;
    Ref<Device> device;
};
