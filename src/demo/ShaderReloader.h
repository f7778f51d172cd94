// Rebuilds programs whose shader files change on disk while the demo plays
// (or all of them when asked), keeping the music time: a program that fails
// to build keeps its previous build, and the reason goes to the log and to
// the overlay.
#pragma once

#include "core/Object.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class Program;

class ShaderReloader {
public:
    // Files are looked at no more often than this.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{500};

    explicit ShaderReloader(std::string shaderFolder = "data/shaders/");

    // Learns every registered program's files: its stages and what they include.
    void watch();
    // Rebuilds the programs whose files changed since they were last looked
    // at (all of them when forced); quiet until the poll interval has passed
    // unless forced. The number of programs rebuilt.
    int poll(bool force = false);

    // Why a program keeps its previous build (the first such program's
    // reason); empty once every program has built again.
    const std::string& lastError() const { return error; }
    int reloadCount() const { return reloads; }
    size_t watchedPrograms() const { return programs.size(); }

private:
    struct FileState {
        std::string path;
        bool exists = false;
        std::filesystem::file_time_type time{};
        uintmax_t size = 0;
        bool operator==(const FileState&) const = default;
    };
    struct Watched {
        std::string name;
        Ref<Program> program;
        std::vector<FileState> files;
        // The missing file last reported, so that it is told once.
        std::string missingTold;
        // Why its last rebuild failed; empty after a good one.
        std::string error;
    };

    static FileState stateOf(const std::string& path);
    // The stage files and their includes, as a loader reads them.
    std::vector<std::string> filesOf(const Program& program) const;
    bool rebuild(Watched& watched);
    void gatherErrors();

    std::string folder;
    std::vector<Watched> programs;
    std::chrono::steady_clock::time_point lastPoll{};
    std::string error;
    int reloads = 0;
};
