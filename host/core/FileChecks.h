// What the host checks around a file filter's run: whether a file can be
// read or written at all (a filter would answer a missing file with a
// reading error of its own), and writing a copy so that the old file stays
// whole until the new one is complete.
#pragma once

#include <functional>
#include <string>

namespace krHost {

// Why the file cannot be read; empty when it can.
std::string hostReadProblem(const std::string& path);
// `why` a file at the path could not be read, and where a write stopped
// midway in it (by a process no longer running) kept the old contents
// whole, when it did and `why` does not say so already.
std::string hostWithOldContentsKept(const std::string& path, const std::string& why);
// Why no file can be written at the path; empty when one can.
std::string hostWriteProblem(const std::string& path);

// Runs `write` on a new file beside `path` with the same extension (the
// filters choose by it), then puts it in place of `path` in one rename.
// When `write` fails, or the rename does, the new file goes and `path`
// keeps what it held. The file gets the old file's mode, owner, group,
// access list and extended attributes, or a new file's mode; where a
// rename cannot keep them it takes the new contents in place, its old ones
// kept until that is done.
// Through symbolic links it is the file they lead to that is replaced (or
// made); a file with other hard links is left as it is, and `why` says so.
bool hostWriteReplacing(const std::string& path,
                        const std::function<bool(const std::string& temporary, std::string& why)>& write,
                        std::string& why);

} // namespace krHost
