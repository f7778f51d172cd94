// Takes the GL driver out of a benchmark while it lives: the entry points a
// frame uses return at once, so what is left of a frame's time is the
// engine's own. Benchmarks that use it link the bench_null_driver objects.
#pragma once

#include <string>

class NullDriver {
public:
    NullDriver();
    ~NullDriver();
    NullDriver(const NullDriver&) = delete;
    NullDriver& operator=(const NullDriver&) = delete;

    // What the device may call with the driver out: anything else it
    // records would have reached the driver and is reported.
    static bool covers(const std::string& function);

private:
    struct Pointers;
    Pointers* saved;
};
