#pragma once
// The translator's whole-document roads: open a drawing (the document it
// carries, or the default document) and save a document into a drawing.
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawingbridge_export.h"

#include <cstdint>

namespace epKernel {
class AddIn;
class FileFilter;
class FileFilterExecuteContext;
}  // namespace epKernel

namespace epDWG {

// Runs the host database runtime from the translator's start-up to its
// shut-down.
class DRAWINGBRIDGE_API Manager : public epSupport::ReferenceCount {
public:
    explicit Manager(epKernel::AddIn* addIn) : m_addIn(addIn) {}
    bool startup();
    void shutdown();

private:
    epKernel::AddIn* m_addIn;
};

class DRAWINGBRIDGE_API DWGFileTranslator {
public:
    bool open(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context);
    bool save(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context,
              bool saveAs);
    // The drawing version code of the filter's active item.
    static int32_t versionCodeOf(const epKernel::FileFilter* filter);
};

// The translator add-in given at start-up; null outside.
DRAWINGBRIDGE_API epKernel::AddIn* translatorAddIn();

}  // namespace epDWG
