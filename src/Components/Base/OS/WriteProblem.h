// Why the last write on this thread did not reach its file: the writers
// note the system's error where a write, a flush, a sync, a rename or a
// file's creation failed; a save clears the note before it starts and
// says the reason when it failed ("The disk is full.").
#pragma once

#include <string>

#include "Base/Utility/String.h"
#include "Base/Utility/krTypes.h"

namespace krOS {

// Keeps the first error noted since the last clear; 0 notes nothing.
PLINTHAR_API void noteWriteError(int error);
PLINTHAR_API void clearWriteError();
// 0 when nothing was noted.
PLINTHAR_API int lastWriteError();
// The reason in words for the user, a sentence; empty for 0.
PLINTHAR_API std::string writeErrorWords(int error);
// The text of a failed save followed by the reason noted, where there is one.
PLINTHAR_API krString::IString withWriteReason(const krString::IString& text);

}  // namespace krOS
