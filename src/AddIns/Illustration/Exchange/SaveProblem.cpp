/*
 * Keeps, per thread, why a picture save failed and what it had to leave out, and writes whole
 * files by way of a temporary one. The record is cleared before a save, filled while it runs and
 * read afterwards on the same thread, since another thread sees only its own notes.
 */
#include "AddIns/Illustration/Exchange/SaveProblem.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"

namespace epIllustration {

namespace {

std::vector<std::string>& saveLosses()
{
    static thread_local std::vector<std::string> losses;
    return losses;
}

}  // namespace

// The system's record of the thread's last failed write, which the picture
// library and the file replacement note too.
void noteSaveError(int error) { krOS::noteWriteError(error); }

void clearSaveError()
{
    krOS::clearWriteError();
    clearSaveLosses();
}

void noteSaveLoss(const std::string& what)
{
    if (!what.empty())
        saveLosses().push_back(what);
}

void clearSaveLosses() { saveLosses().clear(); }

krString::IString saveLossMessage(const krString::IString& lead)
{
    if (saveLosses().empty())
        return krString::IString();
    const char* head = lead.asUTF8();
    std::string text = head ? head : "";
    // With the lead "Lost" and the notes "a" and "b" the message is "Lost: a; b."
    for (size_t k = 0; k < saveLosses().size(); ++k)
        text += (k == 0 ? ": " : "; ") + saveLosses()[k];
    return krString::IString((text + ".").c_str(), krString::UTF8Encoding);
}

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
    // Buffered bytes may reach the system only at the close, so a full disk can first show here.
    if (std::fclose(f) != 0) {
        noteSaveError(errno);
        written = false;
    }
    // finalize runs after a failed write too, so the incomplete file must be marked invalid before
    // it.
    if (!written)
        pw.invalidate();
    return pw.finalize() && written;
}

}  // namespace epIllustration
