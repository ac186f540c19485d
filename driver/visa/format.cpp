/*
 * Reimplements printf formatting one conversion at a time so that the caller's va_list moves by
 * exactly the arguments each conversion uses. formatConsuming scans the format and rebuilds each
 * conversion as a standalone spec, with any '*' replaced by the int it consumed. It then reads the
 * argument of the matching type with va_arg and hands spec and value to appendFormatted, which
 * runs snprintf on that single value.
 */
#include "format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tivarel::visa {

namespace {
template <typename T>
void appendFormatted(std::string& out, const std::string& spec, T value)
{
    // Measures first with a null buffer, then writes into the string's own storage. The extra byte
    // holds the terminator snprintf always writes and is trimmed off afterwards: spec "%5d" with
    // 42 gives n = 5, six bytes written and five kept. A zero or negative result appends nothing.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0)
        return;
    std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + old, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
    out.resize(old + static_cast<std::size_t>(n));
}
}  // namespace

bool formatConsuming(const char* f, va_list* args, std::string& out)
{
    // On a false return out keeps what was formatted before the bad conversion, and *args has
    // already moved past those arguments.
    out.clear();
    while (*f) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        if (f[1] == '%') {
            out += '%';
            f += 2;
            continue;
        }
        std::string spec = "%";
        ++f;
        while (*f && std::strchr("-+ #0", *f))
            spec += *f++;
        // A '*' takes the next int from the list and writes it into the spec as digits. "%*d" with
        // 7 then 3 becomes "%7d" applied to 3, and a width of -7 becomes "%-7d".
        if (*f == '*') {
            spec += std::to_string(va_arg(*args, int));
            ++f;
        } else {
            while (*f >= '0' && *f <= '9')
                spec += *f++;
        }
        if (*f == '.') {
            spec += *f++;
            if (*f == '*') {
                spec += std::to_string(va_arg(*args, int));
                ++f;
            } else {
                while (*f >= '0' && *f <= '9')
                    spec += *f++;
            }
        }
        std::string length;
        while (*f && std::strchr("hlLzjt", *f))
            length += *f++;
        char conversion = *f;
        if (!conversion)
            return false;
        ++f;
        spec += length;
        spec += conversion;
        switch (conversion) {
        case 'd':
        case 'i':
            // Each branch must read the exact promoted type the caller passed, or every later
            // argument is misread; "h" and "hh" fall to int because such values arrive promoted.
            if (length == "l")
                appendFormatted(out, spec, va_arg(*args, long));
            else if (length == "ll")
                appendFormatted(out, spec, va_arg(*args, long long));
            else if (length == "z" || length == "j" || length == "t")
                appendFormatted(out, spec, va_arg(*args, std::intmax_t));
            else
                appendFormatted(out, spec, va_arg(*args, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == "l")
                appendFormatted(out, spec, va_arg(*args, unsigned long));
            else if (length == "ll")
                appendFormatted(out, spec, va_arg(*args, unsigned long long));
            else if (length == "z" || length == "j" || length == "t")
                appendFormatted(out, spec, va_arg(*args, std::uintmax_t));
            else
                appendFormatted(out, spec, va_arg(*args, unsigned));
            break;
        case 'c':
            appendFormatted(out, spec, va_arg(*args, int));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L")
                appendFormatted(out, spec, va_arg(*args, long double));
            else
                appendFormatted(out, spec, va_arg(*args, double));
            break;
        case 's': {
            // A null string is formatted as empty rather than handed to snprintf.
            const char* s = va_arg(*args, const char*);
            appendFormatted(out, spec, s ? s : "");
            break;
        }
        case 'p':
            appendFormatted(out, spec, va_arg(*args, void*));
            break;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace tivarel::visa
