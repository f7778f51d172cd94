// Child processes for program tests.
#include "Process.h"
#include "TestLog.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

pid_t startProcess(const Launch& launch)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(launch.folder.c_str()) != 0)
        _exit(126);
    // A sanitized program checks memory and undefined behaviour, but not
    // leaks: the GL driver and X libraries are unloaded before it exits and
    // their process-lifetime allocations can no longer be told from ours.
    // In-process GL tests check our leaks with the driver kept loaded.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    for (const auto& [name, value] : launch.environment)
        setenv(name.c_str(), value.c_str(), 1);
    int output = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output >= 0) {
        dup2(output, 1);
        dup2(output, 2);
    }
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(launch.program.c_str(), argv.data());
    _exit(127);
}

int waitForExit(pid_t pid, std::chrono::seconds timeout)
{
    if (timeout.count() == 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return -2;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string captureCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

CommandRun runCommand(const std::string& command)
{
    CommandRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {
// True when the process has ended; it is not reaped, so that the test can
// still wait for it and read its exit code.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

std::string lastLines(const std::vector<std::string>& lines, size_t count)
{
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += lines[i] + "\n";
    return text;
}

// Where every thread of a running process is, as the debugger sees it: what
// tells a hang from slowness when a start-up does not end in time.
std::string stacksOf(pid_t pid)
{
    return runCommand("timeout 60 gdb -p " + std::to_string(pid) +
                      " -batch -ex 'thread apply all bt 10' 2>&1 | grep -E '^(Thread|#)'")
        .output;
}
}

StartUp waitForStartUp(pid_t pid, const std::filesystem::path& log, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> lines;
    for (;;) {
        lines = readLines(log);
        if (std::count(lines.begin(), lines.end(), "[initiate]") == 2)
            return {true, {}};
        if (hasEnded(pid))
            return {false, "the program ended before its start-up was done; its log ends with\n" + lastLines(lines, 30)};
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {false, "the start-up was not done after " + std::to_string(timeout.count()) +
                       " s; the log ends with\n" + lastLines(lines, 30) + "and the threads are at\n" + stacksOf(pid)};
}

std::string windowOfProcess(pid_t pid)
{
    // xdotool gives up on an X error, which a window of another test that
    // vanishes during the search causes; so search again until a deadline.
    const std::string command = "xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string window = captureCommand(command);
        if (!window.empty())
            return window;
        // A process that has ended will show no window.
        if (hasEnded(pid))
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

std::string nocturneProgram()
{
#ifdef NOCTURNE_BINARY_DIR
    return std::string(NOCTURNE_BINARY_DIR) + "/nocturne";
#else
    return "nocturne";
#endif
}
