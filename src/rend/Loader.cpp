// The extension test shared by every loader.
#include "rend/Loader.h"

bool Loader::accepts(const std::string& fileName) const
{
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view extension = std::string_view(fileName).substr(dot + 1);

    // Only colon-terminated entries count, so a trailing unterminated entry
    // such as "PNG" in "png:PNG" never matches.
    size_t start = 0;
    for (size_t colon = extensions.find(':'); colon != std::string::npos; colon = extensions.find(':', start)) {
        if (std::string_view(extensions).substr(start, colon - start) == extension)
            return true;
        start = colon + 1;
    }
    return false;
}
