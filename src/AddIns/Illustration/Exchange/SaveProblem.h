// Why the last picture save on this thread did not reach its file, in words
// for the user: the writers note the system's error where a write, a seek or
// the file's creation failed.
#pragma once

#include <cstddef>
#include <string>

#include "Base/Utility/String.h"
#include "drawdeck_export.h"

namespace epIllustration {

// Keeps the first reason noted since the last clear; 0 notes nothing.
DRAWDECK_API void noteSaveError(int error);
DRAWDECK_API void clearSaveError();
// Empty when no reason was noted.
DRAWDECK_API std::string lastSaveError();

// What of the page the last save on this thread could not keep, one note
// a thing ("Folder 1 loses its opacity"); cleared with the error too.
DRAWDECK_API void noteSaveLoss(const std::string& what);
DRAWDECK_API void clearSaveLosses();
// The notes after the lead ("lead: a; b."); empty without notes.
DRAWDECK_API krString::IString saveLossMessage(const krString::IString& lead);

// Writes the bytes to a temporary file beside the path, put in its place
// only when whole; on a failure the old file stays and the system's reason
// is noted.
DRAWDECK_API bool writeWholeFile(const krString::IString& path, const void* bytes, size_t size);

}  // namespace epIllustration
