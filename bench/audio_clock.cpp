// Music clock figures on the real audio layer (silent output unless a sound
// device is configured): smoothness of the position read every millisecond,
// backward steps outside loop jumps, drift against the wall clock over a
// minute, and the cost of opening (and of fully decoding) a 3-minute Ogg.
#include "audio/AudioDecoder.h"
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"
#include "core/Log.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

std::string trackPath;

// Three minutes of a chord progression at 120 bpm with beat ticks.
void writeThreeMinuteTrack(const std::string& path)
{
    const double frequencies[4][3] = {{220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {130.8, 164.8, 196.0}, {196.0, 246.9, 293.7}};
    std::vector<ChordNote> notes;
    for (int beat = 0; beat * 0.5 < 180.0; ++beat) {
        if (beat % 4 == 0)
            for (int n = 0; n < 3; ++n)
                notes.push_back({frequencies[(beat / 4) % 4][n], beat * 0.5, 2.0, 0.2f, (n - 1) * 0.5f});
        notes.push_back({1320.0, beat * 0.5, 0.03, 0.25f, 0.0f});
    }
    Clock::time_point started = Clock::now();
    std::vector<uint8_t> ogg = encodeOggVorbis(synthesizeNotes(notes, 180.0, 44100), 2, 44100);
    writeBytes(path, ogg);
    std::printf("made a 180 s Ogg Vorbis track of %zu bytes in %.2f s\n", ogg.size(),
                std::chrono::duration<double>(Clock::now() - started).count());
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Reads the position every millisecond for the given time. With a loop, a
// backward step from the loop's end to its start is a loop jump; any other
// backward step is a fault.
void measureSteps(SoundDevice& device, Song& song, double seconds, bool withLoop)
{
    AudioStream& stream = song.stream();
    device.playSong(song, withLoop ? 4.0f : 0.0f, withLoop ? 12.0f : 0.0f, withLoop);
    double loopStart = stream.bytesToSeconds(song.loopStart());
    double loopEnd = stream.bytesToSeconds(song.loopEnd());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // past the first buffer
    Clock::time_point origin = Clock::now();
    Clock::time_point lastRead = origin;
    double last = stream.bytesToSeconds(stream.positionBytes());
    // A step is judged against the wall time between its two reads: on a
    // loaded machine a read can come late, and then the music moved on too.
    double largestForward = 0, largestExcess = 0, largestLate = 0;
    int backward = 0, jumps = 0, onTime = 0;
    int64_t reads = int64_t(seconds * 1000);
    for (int64_t n = 1; n <= reads; ++n) {
        Clock::time_point due = origin + std::chrono::milliseconds(n);
        std::this_thread::sleep_until(due);
        Clock::time_point now = Clock::now();
        double position = stream.bytesToSeconds(stream.positionBytes());
        double wall = milliseconds(now - lastRead) / 1000;
        largestLate = std::max(largestLate, milliseconds(now - due));
        lastRead = now;
        if (position < last) {
            bool loopJump = withLoop && last > loopEnd - 0.05 && position < loopStart + 0.05;
            (loopJump ? jumps : backward) += 1;
        } else {
            if (wall <= 0.0015) {
                largestForward = std::max(largestForward, position - last);
                ++onTime;
            }
            largestExcess = std::max(largestExcess, position - last - wall);
        }
        last = position;
        if (n % 16 == 0)
            device.update();
    }
    std::printf("%s, %.0f s read every 1 ms: largest forward step %.3f ms of audio over %d reads at most 1.5 ms apart "
                "(goal <= 2); largest step beyond the wall time between its reads %.3f ms; backward steps outside loop "
                "jumps %d (must be 0), loop jumps %d; reads came up to %.3f ms late\n",
                withLoop ? "looping 2 s to 6 s" : "straight play", seconds, largestForward * 1000, onTime,
                largestExcess * 1000, backward, jumps, largestLate);
}

void measureDrift(SoundDevice& device, Song& song, double seconds)
{
    AudioStream& stream = song.stream();
    device.playSong(song, 0.0f, 0.0f, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Clock::time_point wallStart = Clock::now();
    double audioStart = stream.bytesToSeconds(stream.positionBytes());
    double worst = 0;
    for (int second = 1; second <= int(seconds); ++second) {
        Clock::time_point due = wallStart + std::chrono::seconds(second);
        while (Clock::now() < due) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            device.update();
        }
        double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        double audio = stream.bytesToSeconds(stream.positionBytes()) - audioStart;
        worst = std::max(worst, std::abs(audio - wall));
        if (second == int(seconds))
            std::printf("drift over %d s: %+.3f ms (goal under 5 ms); largest gap on the way %.3f ms\n", second,
                        (audio - wall) * 1000, worst * 1000);
    }
}

void OpenThreeMinuteOgg(benchmark::State& state)
{
    for (auto _ : state) {
        std::string error;
        auto decoder = AudioDecoder::openFile(trackPath, error);
        if (!decoder)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(decoder);
    }
}
BENCHMARK(OpenThreeMinuteOgg)->Unit(benchmark::kMillisecond);

void DecodeThreeMinuteOggUpFront(benchmark::State& state)
{
    std::vector<int16_t> pcm(8192 * 2);
    for (auto _ : state) {
        std::string error;
        auto decoder = AudioDecoder::openFile(trackPath, error);
        if (!decoder) {
            state.SkipWithError(error.c_str());
            break;
        }
        while (decoder->read(pcm.data(), 8192) > 0) {
        }
    }
}
BENCHMARK(DecodeThreeMinuteOggUpFront)->Unit(benchmark::kMillisecond)->Iterations(3);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("SDL_AUDIODRIVER", "dummy", 0); // a sound device only when asked for
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "nocturne-bench-audio";
    std::filesystem::create_directories(folder);
    trackPath = (folder / "three-minutes.ogg").string();
    Log::instance().open((folder / "log.txt").string());
    writeThreeMinuteTrack(trackPath);

    // The demo's main thread reads the clock at this priority too.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    Ref<SoundDevice> device(new SoundDevice());
    if (!device->initialise()) {
        std::printf("no audio output could be opened\n");
        return 1;
    }
    std::printf("output: %s, latency %u ms\n", device->audio().isSilent() ? "silent" : "sound device", device->latency());
    Ref<Song> song = device->loadSong(trackPath);
    if (!song) {
        std::printf("the track could not be loaded\n");
        return 1;
    }
    song->setTempo(120);
    measureSteps(*device, *song, 10.0, false);
    measureSteps(*device, *song, 10.0, true);
    song.reset();
    song = device->loadSong(trackPath);
    song->setTempo(120);
    measureDrift(*device, *song, 60.0);
    song.reset();
    device.reset();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
