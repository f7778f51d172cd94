// Fuzz target: "ENVL" envelopes read back to back from the input, evaluated,
// and written again; a written envelope must read back to the same bytes.
#include "scene/Envelope.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    for (int envelopes = 0; envelopes < 64; ++envelopes) {
        Ref<Envelope> envelope(new Envelope());
        if (!envelope->read(stream))
            break;
        for (float time : {-1000.0f, -1.0f, 0.0f, 0.25f, 1.0f, 2.5f, 7.0f, 1e6f})
            (void)envelope->evaluate(time);
        if (envelope->firstKey())
            (void)envelope->evaluate(envelope->firstKey()->time);

        std::ostringstream written;
        envelope->write(written);
        std::istringstream again(written.str());
        Ref<Envelope> copy(new Envelope());
        if (!copy->read(again))
            std::abort();
        std::ostringstream rewritten;
        copy->write(rewritten);
        if (rewritten.str() != written.str())
            std::abort();
    }
    return 0;
}
