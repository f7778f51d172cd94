// Encodes frames and the music track into one video file through FFmpeg's
// command-line program, fed raw frames through a pipe by a thread of its own:
// encoding runs beside rendering. The video appears under its name only when
// FFmpeg has finished it; until then it is written beside it as
// NAME.partial.EXT, which a failure removes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct VideoSettings {
    std::string path;
    int width = 0;
    int height = 0;
    int framesPerSecond = 60;
    std::string videoCodec = "libx264";
    std::string audioCodec = "aac";
    // The music: the stretch of this file from the start for the duration.
    // No audio file, no audio stream.
    std::string audioFile;
    double audioStartSeconds = 0.0;
    double durationSeconds = 0.0;
    // Frames waiting for the pipe at most; the renderer waits beyond it.
    int queuedFrames = 4;
};

class VideoEncoder {
public:
    VideoEncoder() = default;
    // Abandons an unfinished video.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Checks the encoders and the output, then starts FFmpeg. False with a
    // one-line reason in error() and the exit code it calls for
    // (failureCode(): 2 for settings no run can use, 1 otherwise).
    bool open(const VideoSettings& settings);
    // Queues one frame, RGBA with the top row first (taken over); waits only
    // while the queue is full. False once encoding has failed.
    bool addFrame(std::vector<uint8_t>& rgba);
    // Sends the end of the frames, waits for FFmpeg and puts the video under
    // its name. False, with the reason, when FFmpeg failed: nothing is left
    // under the name or beside it.
    bool finish();
    // Stops FFmpeg and removes what it wrote.
    void abort();

    bool isOpen() const { return child > 0; }
    const std::string& error() const { return reason; }
    int failureCode() const { return code; }
    const std::string& partialPath() const { return partial; }
    uint64_t framesWritten() const;

    // The encoders FFmpeg offers, by kind ('V' video, 'A' audio); empty when
    // the program cannot be run.
    static std::vector<std::string> availableEncoders(char kind);
    // "NAME.partial.EXT" beside "NAME.EXT".
    static std::string partialPathOf(const std::string& path);

private:
    void writeFrames();
    bool fail(const std::string& why, int exitCode = 1);
    // The last lines FFmpeg wrote to its error output.
    std::string ffmpegSays() const;
    void removeFiles();

    VideoSettings settings;
    std::string partial;
    std::string errorFile;
    pid_t child = -1;
    int pipeFd = -1;
    std::string reason;
    int code = 0;

    std::thread writer;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> spare;
    bool ending = false;
    bool broken = false;
    uint64_t written = 0;
};
