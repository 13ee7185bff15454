#include "AddIns/Illustration/Exchange/SaveProblem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace epIllustration {

namespace {

// A fixed buffer: a thread's heap blocks held only by its thread-local
// storage are invisible to the leak checker.
constexpr size_t kSaveProblemBytes = 160;

char* saveProblemText()
{
    static thread_local char text[kSaveProblemBytes] = {};
    return text;
}

const char* saveProblemWords(int error)
{
    switch (error) {
    case ENOSPC: return "The disk is full.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file would be larger than the system allows.";
    case EACCES:
    case EPERM: return "The folder or the file may not be written.";
    case EROFS: return "The disk is read-only.";
    case EIO: return "The disk could not be written.";
    default: return nullptr;
    }
}

}  // namespace

void noteSaveError(int error)
{
    char* kept = saveProblemText();
    if (error == 0 || kept[0] != '\0')
        return;
    const char* words = saveProblemWords(error);
    std::snprintf(kept, kSaveProblemBytes, "%s", words ? words : (std::string(std::strerror(error)) + ".").c_str());
}

void clearSaveError() { saveProblemText()[0] = '\0'; }

std::string lastSaveError() { return saveProblemText(); }

}  // namespace epIllustration
