// The output side of an offline run: each rendered frame is read back from
// the back buffer through a ring of pixel buffer objects (a few frames in
// flight, so the renderer does not wait) and handed to the video encoder and
// the still writer.
#pragma once

#include "demo/FrameClock.h"
#include "demo/StillWriter.h"
#include "demo/VideoEncoder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FrameReadback;

class FrameCapture {
public:
    struct Settings {
        FrameClock clock;
        int width = 0;
        int height = 0;
        // A video, when set, with the codecs and the music file.
        std::optional<std::string> videoPath;
        std::string videoCodec = "libx264";
        std::string audioCodec = "aac";
        std::string audioFile;
        // Stills, when set, at these beats.
        std::optional<std::string> stillsFolder;
        std::vector<float> stillBeats;
    };

    FrameCapture();
    ~FrameCapture();

    // Starts the encoder and opens the stills' folder; needs a current
    // context. False with a one-line reason and the exit code it calls for.
    bool open(const Settings& settings);
    // After frame n has been drawn, before the swap.
    bool frameRendered(uint64_t frame);
    // Hands over the frames still in flight and finishes the video and the
    // contact sheet.
    bool finish();
    // Leaves no video behind.
    void abort();

    const std::string& error() const { return reason; }
    int failureCode() const { return code; }
    const StillWriter* stills() const { return stillWriter.get(); }
    const VideoEncoder* video() const { return encoder.get(); }

private:
    // The stills and the encoder get the frame in pixels.
    bool handOver(uint64_t frame);
    bool takeOldest(bool wait, bool& taken);
    // Every finished copy, or with waitForAll every copy.
    bool deliver(bool waitForAll);
    bool fail(const std::string& why, int exitCode = 1);

    Settings settings;
    std::unique_ptr<FrameReadback> readback;
    std::unique_ptr<VideoEncoder> encoder;
    std::unique_ptr<StillWriter> stillWriter;
    std::vector<uint8_t> pixels;
    std::string reason;
    int code = 0;
};
