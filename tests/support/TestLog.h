// Points the process log at a fresh temporary file and reads its lines back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TestLog {
public:
    TestLog();
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // The file's lines as written, tabs included.
    std::vector<std::string> lines() const;
    std::string text() const;
    // True when some line, with its leading tabs removed, equals text.
    bool contains(const std::string& text) const;
    const std::filesystem::path& path() const { return file; }

private:
    std::filesystem::path file;
};

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }

private:
    std::filesystem::path folder;
};

std::vector<std::string> readLines(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
