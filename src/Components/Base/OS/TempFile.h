// Temporary files: the system temporary folder, unique file names in it or
// in any folder, and the sweep of stale files that known tools leave.
//
// A unique name is reserved by creating it, empty and readable only by its
// owner, with the system's exclusive creation; the caller overwrites it or
// deletes it. No name is ever predicted and created later, so nobody else
// can put a file or a link there first.
#pragma once

#include <string>

#include "Base/OS/Filename.h"
#include "Base/Utility/String.h"
#include "Base/Utility/krTypes.h"

namespace krOS {

// TMPDIR when set, else /tmp.
PLINTHAR_API Filename getTempDirectory();

// A new file in the system temporary folder whose name begins with the
// first three characters of `prefix` ("ZRTMP" when null), carries the
// process id and ends with a period and `suffix` (nothing when empty).
// An empty name when none can be made.
PLINTHAR_API Filename createTmpFilename(krString::IString suffix = krString::IString(),
                                        const krwchar* prefix = nullptr);
// The same in `folder`; the default prefix is "recover".
PLINTHAR_API Filename createNewFilenameVariant(Filename folder, const krwchar* prefix = nullptr,
                                               krString::IString suffix = krString::IString());
// The same, giving the name also narrowed in `narrowName`, which is given
// room for it beforehand: kept there, the file can go again with no memory.
PLINTHAR_API Filename createNewFilenameVariant(Filename folder, const krwchar* prefix, krString::IString suffix,
                                               std::string& narrowName);

// Deletes the stale files of known tools (older than seven days) in the
// folder: only regular files of the current user. Returns how many.
PLINTHAR_API int cleanupTempDirectory(const krString::IString& folder);
// The system temporary folder, and /tmp when that is another folder.
PLINTHAR_API int cleanupTempDirectory();

}  // namespace krOS

// Flat interface: malloc'ed texts that the caller frees; narrow text in the
// current multibyte code page. Null when no name can be made.
extern "C" {
PLINTHAR_API char* krOS_CreateTemporaryFileName(const char* suffix);
PLINTHAR_API krwchar* krOS_CreateTemporaryFileNameW(const krwchar* suffix);
PLINTHAR_API char* krOS_GetTemporaryDirectory();
PLINTHAR_API krwchar* krOS_GetTemporaryDirectoryW();
}
