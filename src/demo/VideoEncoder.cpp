// FFmpeg's program behind a pipe: raw RGBA frames in, H.264 and AAC in MP4
// (or whatever encoders and container the user names) out.
//
// Why the program and not its libraries: FFmpeg then encodes in a process of
// its own, on its own threads, beside the renderer, with the pipe as the
// queue between them; it muxes the music straight from the song's file; every
// encoder and container it knows is there by name; and the program the tests
// check videos with (ffprobe) comes in the same package.
#include "demo/VideoEncoder.h"

#include "core/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is passed to posix_spawnp so that ffmpeg runs with this process's environment.
extern char** environ;

namespace {
// Returns the extension with its dot, lowercased so that ".MP4" matches ".mp4"; it is empty for a
// path without one.
std::string lowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& candidate : names)
        if (candidate == name)
            return true;
    return false;
}

// Seconds as text for ffmpeg's -ss and -t, with six decimals: 1.5 gives "1.500000".
std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}
}

// abort returns at once when no child is running, so destroying an encoder that was never opened,
// or has finished, does nothing.
VideoEncoder::~VideoEncoder()
{
    abort();
}

// "out/demo.mp4" gives "out/demo.partial.mp4"; a path with no extension gets only ".partial"
// appended.
std::string VideoEncoder::partialPathOf(const std::string& path)
{
    std::filesystem::path file(path);
    std::filesystem::path partialName = file.stem();
    partialName += ".partial";
    partialName += file.extension();
    return (file.parent_path() / partialName).string();
}

std::vector<std::string> VideoEncoder::availableEncoders(char kind)
{
    std::vector<std::string> names;
    // ffmpeg's error output is discarded. When the program cannot run, no line of dashes is read
    // and the list stays empty, which open treats as ffmpeg being absent.
    FILE* list = popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r");
    if (!list)
        return names;
    char line[512];
    bool inTable = false;
    while (std::fgets(line, sizeof line, list)) {
        // " V....D libx264   libx264 H.264 / AVC ..." after a line of dashes.
        char flags[16] = "";
        char name[128] = "";
        const int fields = std::sscanf(line, " %15s %127s", flags, name);
        if (!inTable) {
            // Lines before the row of dashes are skipped, and the dash line itself only switches
            // inTable on.
            inTable = fields >= 1 && std::strncmp(flags, "------", 6) == 0;
            continue;
        }
        // The first flag letter of a table row is its kind, and the second field is the encoder's
        // name.
        if (fields == 2 && flags[0] == kind)
            names.push_back(name);
    }
    pclose(list);
    return names;
}

bool VideoEncoder::fail(const std::string& why, int exitCode)
{
    if (reason.empty()) {
        reason = why;
        code = exitCode;
        Log::instance().write(why);
    }
    return false;
}

bool VideoEncoder::open(const VideoSettings& wanted)
{
    settings = wanted;
    // Clearing the reason lets a reused encoder report this run's first failure instead of an
    // older one.
    reason.clear();
    code = 0;
    // The yuv420p output below halves the colour resolution in each direction, so both sides must
    // be even; exit code 2 marks settings that no run can use.
    if (settings.width % 2 != 0 || settings.height % 2 != 0)
        return fail("A video needs an even width and height, not " + std::to_string(settings.width) + " x " +
                        std::to_string(settings.height) + ": choose another --size",
                    2);

    const std::vector<std::string> videoEncoders = availableEncoders('V');
    if (videoEncoders.empty())
        return fail("FFmpeg's program 'ffmpeg' cannot be run: scripts/setup.sh installs it (Debian's package ffmpeg)");
    if (!contains(videoEncoders, settings.videoCodec))
        return fail("Unknown video codec '" + settings.videoCodec + "': 'ffmpeg -encoders' lists those FFmpeg has", 2);
    // The audio codec is checked only when there is an audio file to encode.
    if (!settings.audioFile.empty() && !contains(availableEncoders('A'), settings.audioCodec))
        return fail("Unknown audio codec '" + settings.audioCodec + "': 'ffmpeg -encoders' lists those FFmpeg has", 2);

    // The output must be writable before a frame is rendered.
    partial = partialPathOf(settings.path);
    // This probe creates or truncates the partial file. ffmpeg writes over it later because of -y.
    const int probe = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (probe < 0)
        return fail("Cannot write the video " + settings.path + ": " + std::strerror(errno));
    ::close(probe);

    // mkstemp replaces the XXXXXX in place, so errorTemplate holds the real name afterwards; the
    // child opens that file by its path.
    char errorTemplate[] = "/tmp/nocturne-ffmpeg-XXXXXX";
    const int errorFd = mkstemp(errorTemplate);
    if (errorFd < 0) {
        removeFiles();
        return fail(std::string("Cannot make a file for FFmpeg's messages: ") + std::strerror(errno));
    }
    ::close(errorFd);
    errorFile = errorTemplate;

    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    // Options placed before "-i pipe:0" describe the raw input stream: RGBA frames of this size at
    // this rate.
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                          "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size,
                                          "-framerate", std::to_string(settings.framesPerSecond), "-i", "pipe:0"};
    const bool withAudio = !settings.audioFile.empty();
    // -ss and -t placed before the second -i cut that input, so only the stretch of the song that
    // matches the video is read.
    if (withAudio)
        arguments.insert(arguments.end(), {"-ss", seconds(settings.audioStartSeconds), "-t",
                                           seconds(settings.durationSeconds), "-i", settings.audioFile});
    // The maps keep only the first video stream of input 0 and the first audio stream of input 1.
    arguments.insert(arguments.end(), {"-map", "0:v:0"});
    if (withAudio)
        arguments.insert(arguments.end(), {"-map", "1:a:0"});
    arguments.insert(arguments.end(), {"-c:v", settings.videoCodec});
    // x264's quicker presets cost little quality at these rates and keep the
    // encoder beside the renderer on a machine of two cores.
    if (settings.videoCodec == "libx264" || settings.videoCodec == "libx265")
        arguments.insert(arguments.end(), {"-preset", "superfast", "-crf", "20"});
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
    if (withAudio)
        arguments.insert(arguments.end(), {"-c:a", settings.audioCodec, "-b:a", "192k"});
    const std::string extension = lowerExtension(settings.path);
    // faststart moves the MP4 index to the front of the file once encoding ends.
    if (extension == ".mp4" || extension == ".mov" || extension == ".m4v")
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    arguments.push_back(partial);

    int fds[2];
    // O_CLOEXEC keeps the write end out of ffmpeg. If ffmpeg inherited it, it would hold its own
    // writer open and never see the end of its input. The dup2 onto fd 0 gives the child a
    // descriptor without the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        removeFiles();
        return fail(std::string("Cannot open a pipe to FFmpeg: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Standard output goes to /dev/null and error output goes to errorFile, which ffmpegSays reads
    // later.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> argv;
    // argv points into the strings of arguments, which outlive the spawn.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        removeFiles();
        return fail(std::string("Cannot start ffmpeg: ") + std::strerror(spawned));
    }
    child = pid;
    pipeFd = fds[1];
    // A pipe whose reader has gone must give an error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    std::string command;
    for (const std::string& argument : arguments)
        command += (command.empty() ? "" : " ") + argument;
    Log::instance().printf("Video encoder: %s", command.c_str());

    // The shared flags are reset before the writer thread starts, because it reads them at once.
    ending = false;
    broken = false;
    written = 0;
    queue.clear();
    writer = std::thread(&VideoEncoder::writeFrames, this);
    return true;
}

void VideoEncoder::writeFrames()
{
    std::vector<uint8_t> frame;
    for (;;) {
        {
            std::unique_lock guard(lock);
            // The buffer just sent goes back to spare, so that addFrame can hand it to the caller
            // again and the frame memory is reused.
            if (!frame.empty())
                spare.push_back(std::move(frame));
            changed.wait(guard, [this] { return !queue.empty() || ending || broken; });
            // When ending is set, frames still in the queue are sent first; the thread returns
            // only once the queue is empty, or at once when broken.
            if (broken || queue.empty())
                return;
            frame = std::move(queue.front());
            queue.pop_front();
        }
        // This wakes an addFrame that is waiting for room in the queue.
        changed.notify_all();
        const uint8_t* bytes = frame.data();
        size_t left = frame.size();
        while (left > 0) {
            // The write runs outside the lock, so addFrame can keep queuing while the pipe blocks.
            const ssize_t sent = ::write(pipeFd, bytes, left);
            if (sent < 0 && errno == EINTR)
                continue;
            // A failed write marks encoding as broken and drops the queued frames. A waiting
            // addFrame then wakes and returns false.
            if (sent <= 0) {
                std::lock_guard guard(lock);
                broken = true;
                queue.clear();
                changed.notify_all();
                return;
            }
            bytes += sent;
            left -= size_t(sent);
        }
        std::lock_guard guard(lock);
        // written counts only frames that went into the pipe in full.
        ++written;
    }
}

bool VideoEncoder::addFrame(std::vector<uint8_t>& rgba)
{
    std::unique_lock guard(lock);
    // With queuedFrames 4, a fifth frame waits until the writer takes one from the queue.
    changed.wait(guard, [this] { return broken || static_cast<int>(queue.size()) < settings.queuedFrames; });
    if (broken)
        return false;
    queue.push_back(std::move(rgba));
    // The caller's next frame goes into a buffer that has been written.
    if (!spare.empty()) {
        rgba = std::move(spare.back());
        spare.pop_back();
    } else {
        // With no spare buffer, the caller gets an empty vector and must size its next frame
        // itself.
        rgba.clear();
    }
    guard.unlock();
    changed.notify_all();
    return true;
}

uint64_t VideoEncoder::framesWritten() const
{
    std::lock_guard guard(lock);
    return written;
}

std::string VideoEncoder::ffmpegSays() const
{
    std::ifstream stream(errorFile);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(stream, line))
        if (!line.empty())
            lines.push_back(line);
    if (lines.empty())
        return "it gave no reason";
    std::string said;
    // Only the last three non-empty lines are kept, joined with " / ".
    for (size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i)
        said += (said.empty() ? "" : " / ") + lines[i];
    return said;
}

void VideoEncoder::removeFiles()
{
    std::error_code ignored;
    // partial is not cleared here, so partialPath() still names a file that no longer exists after
    // a failure.
    if (!partial.empty())
        std::filesystem::remove(partial, ignored);
    if (!errorFile.empty())
        std::filesystem::remove(errorFile, ignored);
    errorFile.clear();
}

bool VideoEncoder::finish()
{
    if (child <= 0)
        return fail("No video is being encoded");
    {
        std::lock_guard guard(lock);
        ending = true;
    }
    changed.notify_all();
    // Joining first puts every queued frame into the pipe before it is closed, and the close is
    // ffmpeg's end of input.
    writer.join();
    ::close(pipeFd);
    pipeFd = -1;
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    // A broken pipe counts as a failure even when ffmpeg exits with 0.
    const bool encoded = !broken && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!encoded) {
        fail("FFmpeg could not encode the video " + settings.path + ": " + ffmpegSays());
        removeFiles();
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, settings.path, error);
    if (error) {
        fail("Cannot put the video in place as " + settings.path + ": " + error.message());
        removeFiles();
        return false;
    }
    // The partial path is cleared once the rename has succeeded, so removeFiles deletes only the
    // message file.
    partial.clear();
    removeFiles();
    return true;
}

void VideoEncoder::abort()
{
    if (child <= 0)
        return;
    // The reader goes first: a write blocked on the pipe then fails.
    kill(child, SIGKILL);
    {
        // Setting broken makes the writer thread return, either at its next check or after its
        // blocked write fails.
        std::lock_guard guard(lock);
        broken = true;
    }
    changed.notify_all();
    if (writer.joinable())
        writer.join();
    ::close(pipeFd);
    pipeFd = -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    // The partial video and the message file are both deleted.
    removeFiles();
}
