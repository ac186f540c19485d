// Numbers in SCPI text, independent of the process locale: SCPI always uses
// a decimal point, whatever the user's language settings make printf and
// scanf expect.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

namespace tivarel::engine {

// "%.12G" in the C locale: 1000000000, 1E-06, -20.5.
inline std::string formatReal(double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    std::string out(text, result.ptr);
    for (char& c : out)
        if (c == 'e')
            c = 'E';
    return out;
}

// A decimal number at the start of text, after blanks; like "%le" in the C
// locale (an optional "+" sign included). end receives the first character after it.
inline bool parseReal(const char* text, double& value, const char** end = nullptr)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    const char* last = text;
    while (*last && *last != '\r' && *last != '\n' && *last != ',' && *last != ';')
        ++last;
    auto result = std::from_chars(text, last, value);
    if (result.ec != std::errc())
        return false;
    if (end)
        *end = result.ptr;
    return true;
}

}  // namespace tivarel::engine
