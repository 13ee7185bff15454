// The user's presets document: a native illustration file in the user's
// folder that the application keeps open as its gallery document. Found or
// copied from the program folder's default at start-up, moved aside when
// it cannot be read, and the source and target of gallery import and
// export.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class ErrorInfo;
class Group;
class PresetGallery;
}  // namespace epKernel

namespace epIllustration {

class DRAWDECK_API PresetsDocument {
public:
    // The user and program folders the presets live in; empty texts take
    // the application's own folders again. Tests and hosts with folders of
    // their own set them before start-up.
    static void setFolders(const krString::IString& user, const krString::IString& program);
    static krString::IString getUserFolder();
    static krString::IString getProgramFolder();

    // The presets document, copied from the program folder's default when
    // the user folder has none; empty when there is none to copy.
    static krString::IString getPresetsFilePath();
    // Opens the presets document as the application's gallery document and
    // hands its presets to the preset manager; false when nothing loaded.
    static bool load();
    // After a failed read: files the message and moves the document aside
    // as "CorruptedPresetFile_n". A call made while one runs on the same
    // thread returns at once.
    static void renamePresetsFile();
    // Creates the kernel error; files it when asked; raises it unless quiet.
    static void reportError(int category, const epKernel::ErrorInfo& info, const krString::IString& message,
                            bool quiet, bool file);
    // Copies one gallery with its brush, fill, custom-brush and colour
    // presets into the target group; false when no gallery was made.
    static bool copyPresetGallery(kr::Reference<epKernel::PresetGallery> source, epKernel::Group* target,
                                  bool blockAdds);
    static void importPresets(const krString::IString& path);
    static void exportPresets(const kr::vector<uint64_t>& ids, const krString::IString& path);
};

}  // namespace epIllustration
