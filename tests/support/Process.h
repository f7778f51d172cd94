// Starting the nocturne program (or any program) as a separate process for
// tests, waiting for it with a timeout, and reading a command's output.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::string>> environment;
    // Standard output and error go here.
    std::filesystem::path output;
};

pid_t startProcess(const Launch& launch);
// The exit code, 128 + the signal for a killed process, or -1 when it had to
// be killed after the timeout. A timeout of 0 only looks: -2 when the process
// is still running (it is left running).
int waitForExit(pid_t pid, std::chrono::seconds timeout);
// What a shell command prints, without its trailing newlines.
std::string captureCommand(const std::string& command);
// A shell command's exit code (-1 when it did not exit by itself) and all it
// printed on standard output, as it printed it.
struct CommandRun {
    int status;
    std::string output;
};
CommandRun runCommand(const std::string& command);
// What waiting for a program's start-up found.
struct StartUp {
    // The log closed its "initiate" section with the program still running.
    bool done = false;
    // Otherwise what the test reports: how the wait ended, the log's last
    // lines and, for a program still running, where its threads were.
    std::string account;
};
// Waits until the program has finished its start-up. A program that is still
// starting when the time runs out is left running.
StartUp waitForStartUp(pid_t pid, const std::filesystem::path& log,
                       std::chrono::seconds timeout = std::chrono::seconds(240));
// The X window of a process, waiting up to a minute for it; empty if none.
std::string windowOfProcess(pid_t pid);

// The path of the built program.
std::string nocturneProgram();
