#pragma once

#include "visa.h"

namespace tivarel::visa {
// The standard's text for a VISA status, or nullptr for a code VISA does not define.
const char* standardStatusText(ViStatus status);
}  // namespace tivarel::visa
