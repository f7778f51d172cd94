// Temporary log files and folders for tests.
#include "TestLog.h"

#include "core/Log.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Names differ by process id and by a counter each call advances, for example nocturne-log-4711-0
// then nocturne-dir-4711-1, so parallel test processes do not collide.
std::filesystem::path uniquePath(const char* stem)
{
    static std::atomic<int> counter{0};
    std::ostringstream name;
    name << "nocturne-" << stem << "-" << getpid() << "-" << counter++;
    return std::filesystem::temp_directory_path() / name.str();
}
}

std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::vector<std::string> lines;
    // A file that cannot be opened gives an empty list; getline leaves out each newline.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TestLog::TestLog()
    : file(uniquePath("log"))
{
    // Ends whatever log was open, so the log opened next writes to this test's file.
    Log::destroy();
    Log::instance().open(file.string());
}

TestLog::~TestLog()
{
    // The log is ended before its file is removed; a failed removal is ignored rather than thrown.
    Log::destroy();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::vector<std::string> TestLog::lines() const
{
    return readLines(file);
}

std::string TestLog::text() const
{
    std::ifstream stream(file);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

bool TestLog::contains(const std::string& wanted) const
{
    for (const std::string& line : lines()) {
        // Leading tabs are skipped, then the rest must equal wanted exactly: "\t\t[initiate]"
        // matches "[initiate]", while a line of only tabs matches nothing.
        size_t start = line.find_first_not_of('\t');
        if (start != std::string::npos && line.compare(start, std::string::npos, wanted) == 0)
            return true;
    }
    return false;
}

TempDir::TempDir()
    : folder(uniquePath("dir"))
{
    std::filesystem::create_directories(folder);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
