#pragma once

#include "visa.h"

namespace tivarel::engine {
// The engine's text for one of its status codes, or nullptr.
const char* engineStatusText(ViStatus status);
}  // namespace tivarel::engine
