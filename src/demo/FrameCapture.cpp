// Read-back of offline frames into the video and the stills.
#include "demo/FrameCapture.h"

#include "rend/FrameReadback.h"

namespace {
// Copies in flight: enough that the driver finishes one while the next two
// are drawn.
constexpr int READBACK_DEPTH = 3;
}

FrameCapture::FrameCapture() = default;

FrameCapture::~FrameCapture()
{
    abort();
}

bool FrameCapture::fail(const std::string& why, int exitCode)
{
    // The first failure wins: later calls keep its reason and code. It always returns false, so
    // callers can write return fail(...).
    if (reason.empty()) {
        reason = why;
        code = exitCode;
    }
    return false;
}

bool FrameCapture::open(const Settings& wanted)
{
    settings = wanted;
    // Stills are opened before the encoder and the readback ring last. An encoder failure carries
    // its own exit code; the others use 1.
    if (settings.stillsFolder) {
        stillWriter = std::make_unique<StillWriter>();
        if (!stillWriter->open(*settings.stillsFolder, settings.stillBeats, settings.clock))
            return fail(stillWriter->error());
    }
    if (settings.videoPath) {
        VideoSettings video;
        video.path = *settings.videoPath;
        video.width = settings.width;
        video.height = settings.height;
        // The video's timing comes from the clock, e.g. start beat 16 at 120 beats a minute starts
        // the audio 8 s into the file.
        video.framesPerSecond = settings.clock.framesPerSecond();
        video.videoCodec = settings.videoCodec;
        video.audioCodec = settings.audioCodec;
        video.audioFile = settings.audioFile;
        video.audioStartSeconds = settings.clock.startSeconds();
        video.durationSeconds = settings.clock.durationSeconds();
        encoder = std::make_unique<VideoEncoder>();
        if (!encoder->open(video))
            return fail(encoder->error(), encoder->failureCode());
    }
    readback = std::make_unique<FrameReadback>(settings.width, settings.height, READBACK_DEPTH);
    if (!readback->ready())
        return fail("Cannot read frames back at " + std::to_string(settings.width) + " x " +
                    std::to_string(settings.height));
    return true;
}

bool FrameCapture::handOver(uint64_t frame)
{
    // The still is written before the encoder gets the same pixels.
    if (stillWriter && stillWriter->wants(frame) &&
        !stillWriter->write(frame, pixels, settings.width, settings.height))
        return fail(stillWriter->error());
    if (encoder && !encoder->addFrame(pixels)) {
        // FFmpeg has stopped taking frames: its reason comes with finish().
        encoder->finish();
        return fail(encoder->error().empty() ? "FFmpeg stopped taking frames" : encoder->error());
    }
    return true;
}

bool FrameCapture::takeOldest(bool wait, bool& taken)
{
    uint64_t frame = 0;
    // Fills pixels and frame with the oldest copy in flight.
    taken = readback->take(pixels, frame, wait);
    if (!taken)
        return !wait || fail("A frame could not be read back");
    return handOver(frame);
}

bool FrameCapture::deliver(bool waitForAll)
{
    bool taken = true;
    // Stops at the first copy not yet ready, so frames are handed over in the order they were
    // queued.
    while (readback->inFlight() > 0 && taken)
        if (!takeOldest(waitForAll, taken))
            return false;
    return true;
}

bool FrameCapture::frameRendered(uint64_t frame)
{
    // After any failure every later frame is refused.
    if (!reason.empty())
        return false;
    // Only frames someone needs are read: stills alone read a few.
    const bool needed = encoder || (stillWriter && stillWriter->wants(frame));
    // Finished copies are drained every frame, even when this frame is not read.
    if (!deliver(false))
        return false;
    if (!needed)
        return true;
    bool taken = false;
    // The oldest copy is still on its way: wait for that one alone.
    if (readback->full() && !takeOldest(true, taken))
        return false;
    readback->queue(frame);
    return true;
}

bool FrameCapture::finish()
{
    if (!reason.empty())
        return false;
    // Waits for every copy before closing the encoder and then the stills.
    if (!deliver(true))
        return false;
    if (encoder && !encoder->finish())
        return fail(encoder->error(), encoder->failureCode());
    if (stillWriter && !stillWriter->finish())
        return fail(stillWriter->error());
    return true;
}

void FrameCapture::abort()
{
    if (encoder)
        encoder->abort();
    // Dropping the ring abandons the copies still in flight.
    readback.reset();
}
