// Compiles the main part's settings text into its gzip-compressed stream, and
// decompiles a stream (gzip or plain) back into the text.
//   settings compile TEXT OUT.dat
//   settings decompile STREAM [--score SCORE] [-o OUT.settings]
#include "core/GzipStream.h"
#include "settings/SettingsText.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
// Printed to standard output for --help or -h, which exit 0, and to standard error for every
// argument error, which exits 2.
const char* const USAGE =
    "usage: settings compile TEXT OUT.dat\n"
    "       settings decompile STREAM [--score SCORE] [-o OUT.settings]\n"
    "\n"
    "compile writes the gzip-compressed settings stream the text describes; a note\n"
    "envelope written \"from score FILE\" is taken from that score, beside the text.\n"
    "decompile writes the text of a stream (gzip or plain) to standard output or\n"
    "OUT; with --score, a note envelope equal to that score's melody is written as\n"
    "\"from score\" and the score's file name. Decompiling a compiled text gives the\n"
    "text back when it is written as decompile writes it.\n"
    "Exit status: 0 done, 1 unreadable or invalid input, 2 bad arguments.\n";

// Reads the whole text file and compiles it with the text's folder as the base for a "from score"
// file. The gzip output is opened only after that succeeds, so a text that fails to compile never
// creates or truncates OUT.
int compile(const std::string& textPath, const std::string& outPath)
{
    std::ifstream file(textPath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "settings: cannot open %s\n", textPath.c_str());
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string bytes, error;
    // For a bare file name such as "a.settings" the parent path is empty, so a score named in the
    // text is looked up relative to the working directory.
    if (!settings::compile(text.str(), std::filesystem::path(textPath).parent_path(), bytes, error)) {
        std::fprintf(stderr, "settings: %s: %s\n", textPath.c_str(), error.c_str());
        return 1;
    }
    gzofstream out(outPath.c_str());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "settings: unable to write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

// The score, when given, is read before the stream is opened, so a bad score fails with status 1
// before any output. With no score a null pointer is passed, so the empty file name that
// filename() gives is never used.
int decompile(const std::string& streamPath, const std::string& scorePath, const std::string& outPath)
{
    score::Score piece;
    std::string error;
    if (!scorePath.empty() && !score::readFile(scorePath, piece, error)) {
        std::fprintf(stderr, "settings: %s\n", error.c_str());
        return 1;
    }
    gzifstream in(streamPath.c_str());
    if (!in.is_open()) {
        std::fprintf(stderr, "settings: cannot open %s\n", streamPath.c_str());
        return 1;
    }
    std::string text;
    if (!settings::decompile(in, text, error, scorePath.empty() ? nullptr : &piece,
                             std::filesystem::path(scorePath).filename().string())) {
        std::fprintf(stderr, "settings: %s: %s\n", streamPath.c_str(), error.c_str());
        return 1;
    }
    // Without -o the text goes to standard output, and a failed write there still gives status 1.
    if (outPath.empty()) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "settings: unable to write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "compile" && argc == 4)
        return compile(argv[2], argv[3]);
    // Options after STREAM may come in any order, and a repeated option keeps its last value. An
    // option with no value after it, like a trailing "-o", falls through to the usage error.
    if (command == "decompile" && argc >= 3) {
        std::string scorePath, outPath;
        for (int i = 3; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--score" && i + 1 < argc) {
                scorePath = argv[++i];
            } else if (argument == "-o" && i + 1 < argc) {
                outPath = argv[++i];
            } else {
                std::fputs(USAGE, stderr);
                return 2;
            }
        }
        return decompile(argv[2], scorePath, outPath);
    }
    std::fputs(USAGE, stderr);
    return 2;
}
