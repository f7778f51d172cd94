// The process-wide writer of the indented trace file "log.txt".
#pragma once

#include <fstream>
#include <functional>
#include <string>

class Log {
public:
    static Log& instance();
    // Deletes the singleton; a later instance() starts a fresh, unopened log.
    static void destroy();

    // Opens the file for writing, truncating it. When it cannot be opened the
    // log stays silent and every write is dropped.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return stream.is_open(); }

    void write(const std::string& text);
    // Formats into a 2048-byte buffer: longer output is cut to 2047 characters.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void begin(const std::string& name);
    void end(const std::string& name);
    // "source : method +line", then the message one level deeper.
    void report(const std::string& source, const std::string& method, int line, const std::string& message);

    int depth() const { return currentDepth; }

    // Sees every line as it is written, without its indentation, even when
    // no file is open; section is true for the lines of begin and end. For
    // telling a person what went wrong. An empty observer stops it.
    using Observer = std::function<void(const std::string& line, bool section)>;
    void setObserver(Observer observer) { watcher = std::move(observer); }

private:
    Log() = default;
    void writeLine(const std::string& text, bool section = false);

    int currentDepth = 0;
    std::ofstream stream;
    Observer watcher;
};
