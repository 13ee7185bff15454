#pragma once
// The translator's whole-document roads: open a drawing (the document it
// carries, or the default document) and save a document into a drawing.
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "drawingbridge_export.h"

#include <cstdint>

namespace epKernel {
class AddIn;
class FileFilter;
class FileFilterExecuteContext;
}  // namespace epKernel

namespace epDWG {

class DWGCurveImporter;
class DWGImportOptions;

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

    // The curve roads. One importer serves one drawing from the first
    // options query to the end of its import (or a reset).
    void getImportedFileOptions(epKernel::FileFilter* filter, DWGImportOptions* options, const krString::IString& path);
    void getPageSize(epKernel::FileFilter* filter, const krString::IString& sourceName, double resolution,
                     double& width, double& height);
    void reset(epKernel::FileFilter* filter);
    bool importFile(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context);
    bool exportFile(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context);
    // Fills the options from the current importer; false without one, or
    // when the drawing lists no layout or no current one.
    static bool initCurveImporterOptions(DWGImportOptions* options);
    // The importer of the drawing being imported; null between imports.
    static DWGCurveImporter* currentImporter();
};

// The translator add-in given at start-up; null outside.
DRAWINGBRIDGE_API epKernel::AddIn* translatorAddIn();

}  // namespace epDWG
