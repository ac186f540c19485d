// printf-style formatting that consumes its arguments from a va_list the
// caller keeps using afterwards (viQueryf: write arguments first, then the
// read arguments).
#pragma once

#include <cstdarg>
#include <string>

namespace tivarel::visa {

// Formats like vsnprintf and advances *args past the consumed arguments.
// False for a conversion that is not supported (%n) or malformed.
bool formatConsuming(const char* format, va_list* args, std::string& out);

}  // namespace tivarel::visa
