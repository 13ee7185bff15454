#include "AddIns/Illustration/Exchange/SaveProblem.h"

#include <cerrno>
#include <cstdio>

#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"

namespace epIllustration {

// The system's record of the thread's last failed write, which the picture
// library and the file replacement note too.
void noteSaveError(int error) { krOS::noteWriteError(error); }

void clearSaveError() { krOS::clearWriteError(); }

std::string lastSaveError() { return krOS::writeErrorWords(krOS::lastWriteError()); }

bool writeWholeFile(const krString::IString& path, const void* bytes, size_t size)
{
    krOS::ProtectedWrite pw{krOS::Filename(path)};
    if (!pw.init())
        return false;
    std::FILE* f = std::fopen(pw.getTempFilename().name().asUTF8(), "wb");
    if (!f) {
        noteSaveError(errno);
        return false;
    }
    bool written = std::fwrite(bytes, 1, size, f) == size;
    if (!written)
        noteSaveError(errno);
    if (std::fclose(f) != 0) {
        noteSaveError(errno);
        written = false;
    }
    if (!written)
        pw.invalidate();
    return pw.finalize() && written;
}

}  // namespace epIllustration
