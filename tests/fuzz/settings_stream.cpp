// Fuzz target: the settings tool's reading of the main part's stream. Any
// input either fails with a message or gives text that compiles back to a
// stream whose text is the same again.
#include "../../tools/settings/SettingsText.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::string text, error;
    if (!settings::decompile(stream, text, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::string bytes;
    if (!settings::compile(text, ".", bytes, error))
        std::abort();
    std::istringstream again(bytes);
    std::string secondText;
    if (!settings::decompile(again, secondText, error) || secondText != text)
        std::abort();
    return 0;
}
