// Context version look-up for the settings record.
#include "app/ApplicationSettings.h"

GLVersion glVersionFromIndex(int32_t index)
{
    switch (index) {
    case 1: return {4, 0};
    case 2: return {4, 1};
    case 3: return {4, 2};
    case 4: return {4, 3};
    default: return {3, 3};
    }
}
