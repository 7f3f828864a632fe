// Number-to-text conversion.
#pragma once

#include <string>

// Gives decimal text, with a leading minus for negative values.
inline std::string IntToStr(long long value)
{
    return std::to_string(value);
}
