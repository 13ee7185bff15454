#pragma once
// Loads the drawing translator by its shared name on the first operation
// that needs it, calls its exports by name, and unloads it when the
// translator add-in shuts down.
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "drawingfilter_export.h"

namespace epKernel {
class AddIn;
class FileFilter;
class FileFilterExecuteContext;
}  // namespace epKernel

namespace epDWG {
class DWGImportOptions;

class DRAWINGFILTER_API TranslatorLoader {
public:
    // Whether the translator is loaded after the call.
    static bool load();
    static void unload();
    static bool isLoaded();
    static void setTranslatorAddIn(epKernel::AddIn* addIn);
    static epKernel::AddIn* translatorAddIn();

    static void reset(epKernel::FileFilter* filter);
    static void getImportedFileOptions(epKernel::FileFilter* filter, DWGImportOptions* options,
                                       const krString::IString& fileName);
    static void getPageSize(epKernel::FileFilter* filter, const krString::IString& source, double resolution,
                            double& width, double& height);
    static bool open(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context);
    static bool save(epKernel::FileFilter* filter, const kr::Reference<epKernel::FileFilterExecuteContext>& context,
                     bool saveAs);
    static bool importFile(epKernel::FileFilter* filter,
                           const kr::Reference<epKernel::FileFilterExecuteContext>& context);
    static bool exportFile(epKernel::FileFilter* filter,
                           const kr::Reference<epKernel::FileFilterExecuteContext>& context);
};

}  // namespace epDWG
