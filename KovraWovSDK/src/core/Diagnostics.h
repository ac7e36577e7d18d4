#pragma once

// The engine's own diagnostics on standard error, set per thread by attribute 13: a message of
// level L (1 errors .. 5 details) is written when L <= the calling thread's level; 0 or below
// is silent.

#include <cstdint>

namespace Kwov {

void SetDiagnosticsLevel(int32_t level);
int32_t DiagnosticsLevel();
// printf-style; prefixed "KovraWovSDK: ".
void Diag(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Decimal text with optional sign, nothing else; false for anything malformed.
bool ParseDecimal(const char* text, int32_t& out);

}  // namespace Kwov
