// What the driver and its context can do, read once when the device is made:
// every difference between drivers that the engine works around lives here.
#pragma once

struct DriverFacts {
    // GL_VENDOR does not name NVIDIA. The content loader attaches the sampler
    // objects a description gives a program only on NVIDIA's driver; on the
    // others each texture's own state decides how it is sampled. (A record
    // not read from a driver takes the NVIDIA path.)
    bool nonNvidiaVendor = false;
    // The widest line glLineWidth takes. A forward-compatible context refuses
    // anything above 1 with an error; others clamp to their aliased range.
    float widestLine = 1.0f;
    // Only a compatibility profile has the vertex and fragment colour clamps;
    // a core profile refuses them and keeps the read clamp alone.
    bool vertexAndFragmentClamps = false;
    // The widest and tallest 2D texture. Image decoders take pictures of at
    // least this many pixels a side, so that no picture the driver could hold
    // is refused before it reaches it.
    int maxTextureSize = 0;
};

// Asks the current context; GL errors are checked under "Device::Device".
DriverFacts readDriverFacts();
