// The trace file: one line per call, indented by tabs, flushed at once.
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Created by the first instance() call and deleted only by destroy().
Log* singleton = nullptr;
constexpr size_t PRINTF_BUFFER_SIZE = 2048;
}

Log& Log::instance()
{
    if (!singleton)
        singleton = new Log();
    return *singleton;
}

void Log::destroy()
{
    delete singleton;
    singleton = nullptr;
}

bool Log::open(const std::string& path)
{
    close();
    // Clears error flags left from an earlier failure, which writeLine would otherwise treat as a
    // reason to drop every line.
    stream.clear();
    stream.open(path, std::ios::out | std::ios::trunc);
    return stream.is_open();
}

void Log::close()
{
    if (stream.is_open())
        stream.close();
}

void Log::writeLine(const std::string& text, bool section)
{
    // The observer runs before the stream check, so it still gets lines when no file is open.
    if (watcher)
        watcher(text, section);
    // A stream that failed to open, or failed later, drops everything silently.
    if (!stream.is_open() || !stream.good())
        return;
    for (int i = 0; i < currentDepth; ++i)
        stream.put('\t');
    stream << text << '\n';
    stream.flush();
}

void Log::write(const std::string& text)
{
    writeLine(text);
}

void Log::printf(const char* format, ...)
{
    char buffer[PRINTF_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written < 0)
        buffer[0] = '\0';
    writeLine(buffer);
}

void Log::begin(const std::string& name)
{
    writeLine("[" + name + "]", true);
    ++currentDepth;
}

void Log::end(const std::string& name)
{
    // Decremented before writing so that the closing line sits at the same depth as its opening
    // line from begin.
    --currentDepth;
    writeLine("[" + name + "]", true);
}

void Log::report(const std::string& source, const std::string& method, int line, const std::string& message)
{
    writeLine(source + " : " + method + " +" + std::to_string(line));
    ++currentDepth;
    writeLine(message);
    --currentDepth;
}
