// Writes a colour gradient file (256 RGB entries, 768 bytes, no header) from a
// text list of colour stops: entry i is the colour at position i / 255.
//   makegradient STOPS OUT.grad
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One entry per byte value. Entry i sits at position i / 255, so entry 0 is exactly 0 and entry
// 255 exactly 1.
constexpr int ENTRIES = 256;

// position lies in [0, 1], and colour holds red, green and blue in 0..255. They stay doubles until
// the final rounding.
struct Stop {
    double position;
    double colour[3];
};

// A # that begins a word starts a comment.
void stripComment(std::string& line)
{
    // A # cuts the line only at its start or after whitespace: "0.5 255 0 0 # red" loses its
    // comment, while "a#b" keeps its #.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.resize(i);
            return;
        }
}

bool readStops(const std::string& path, std::vector<Stop>& stops, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    // number counts file lines from 1 for the messages; blank lines are skipped but still counted.
    for (int number = 1; std::getline(file, line); ++number) {
        stripComment(line);
        std::istringstream words(line);
        Stop stop{};
        if (!(words >> stop.position)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            error = path + ": line " + std::to_string(number) + ": a stop is a position and three colour values";
            return false;
        }
        std::string extra;
        // Exactly three colour values must follow the position; any fourth word is an error.
        if (!(words >> stop.colour[0] >> stop.colour[1] >> stop.colour[2]) || (words >> extra)) {
            error = path + ": line " + std::to_string(number) + ": a stop is a position and three colour values";
            return false;
        }
        for (double value : stop.colour)
            if (!(value >= 0.0 && value <= 255.0)) {
                error = path + ": line " + std::to_string(number) + ": colour values run from 0 to 255";
                return false;
            }
        // Positions must rise strictly, so two stops at one position are refused.
        if (!(stop.position >= 0.0 && stop.position <= 1.0)
            || (!stops.empty() && !(stop.position > stops.back().position))) {
            error = path + ": line " + std::to_string(number) + ": positions rise from 0 to 1";
            return false;
        }
        stops.push_back(stop);
    }
    // Requiring a stop at exactly 0 and one at exactly 1 means every entry falls between some pair
    // of stops.
    if (stops.size() < 2 || stops.front().position != 0.0 || stops.back().position != 1.0) {
        error = path + ": the stops must begin at position 0 and end at 1";
        return false;
    }
    return true;
}

// upper only moves forward. With stops at 0, 0.5 and 1, entries 0..127 (up to 0.498) use the first
// pair, and entry 128 (0.502) moves upper to 2. A position equal to a stop stays with the lower
// pair at t = 1.
std::vector<uint8_t> gradient(const std::vector<Stop>& stops)
{
    std::vector<uint8_t> bytes;
    size_t upper = 1;
    for (int i = 0; i < ENTRIES; ++i) {
        const double position = static_cast<double>(i) / (ENTRIES - 1);
        while (upper + 1 < stops.size() && position > stops[upper].position)
            ++upper;
        const Stop& a = stops[upper - 1];
        const Stop& b = stops[upper];
        const double t = (position - a.position) / (b.position - a.position);
        for (int c = 0; c < 3; ++c)
            bytes.push_back(static_cast<uint8_t>(std::lround(a.colour[c] + t * (b.colour[c] - a.colour[c]))));
    }
    return bytes;
}
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makegradient STOPS OUT.grad\n"
                             "Writes 256 RGB entries (768 bytes) running through the colour stops.\n");
        return 2;
    }
    std::vector<Stop> stops;
    std::string error;
    if (!readStops(argv[1], stops, error)) {
        std::fprintf(stderr, "makegradient: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = gradient(stops);
    // trunc replaces any existing file; a failed write shows in the stream's state, checked next.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "makegradient: unable to write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
