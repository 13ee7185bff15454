// The file filter of native documents (".ils" packages): opening reads the
// package through the document reader, saving lets the document save
// itself. Other filters that carry a native document inside their files
// take the same road through the two free functions.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API NativeFileFilter : public FileFilter {
public:
    // "epNativeFile", one item "Quillcraft Vereroru" of "ils", open and save.
    static kr::Reference<NativeFileFilter> create();
    static const char* filterName() { return "epNativeFile"; }
    // Registers a new native filter at priority 2.0.
    static void registerWith(FileFilterRegistry& registry);

    bool execute(FileFilterExecuteContext* context) override;
    // Listed only when EP_SHOW_ILS was set at the first question.
    bool isVisible() const override;
    virtual bool open(kr::Reference<FileFilterExecuteContext> context);
    virtual bool save(kr::Reference<FileFilterExecuteContext> context);

protected:
    NativeFileFilter();
    ~NativeFileFilter() override;
};

// Host callbacks first (unless silent), then the reader; the document or
// null, the failure in the context (1: not a native file, 2: read errors).
DOCFRAME_API kr::Reference<Document> openNativeStreamFile(const krString::IString& fileName,
                                                          kr::Reference<FileFilterExecuteContext> context,
                                                          bool silent);
// Host callbacks first (unless silent), then the document's save or save as.
DOCFRAME_API bool saveNativeStreamFile(const krString::IString& fileName,
                                       kr::Reference<FileFilterExecuteContext> context, bool silent);

}  // namespace epKernel
