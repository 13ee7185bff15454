// The file filter of raster pictures: layered and merged Photoshop
// documents, layered TIFF files and the common raster formats.
#pragma once

#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
}

namespace epIllustration {

class DRAWDECK_API ImageFileFilter : public epKernel::FileFilter {
public:
    ImageFileFilter();
    ImageFileFilter(const ImageFileFilter& other);
    ImageFileFilter& operator=(const ImageFileFilter& other);

    // Adds one filter to the registry at order key 4.0.
    static void registerFilter();
    // The add-in's registration step.
    static bool registerFilterOf(epKernel::AddIn* addIn);

    bool execute(epKernel::FileFilterExecuteContext* context) override;
    bool isVisible() const override { return true; }

    virtual bool open(kr::Reference<epKernel::FileFilterExecuteContext> context);
    virtual bool import(kr::Reference<epKernel::FileFilterExecuteContext> context);
    virtual bool save(kr::Reference<epKernel::FileFilterExecuteContext> context);

    bool isImportOnOpen() const { return m_importOnOpen; }
    // Whether the active item is the merged Photoshop item.
    bool isMergedPSDItemActive() const;

protected:
    ~ImageFileFilter() override;

private:
    bool m_importOnOpen = false;
};

// A private copy of the user copy of the default canvas-only document (the
// user copy made from the program folder's when missing); false when none
// could be made.
DRAWDECK_API bool useDefaultCanvasSketchFile(krString::IString& path);
// The same for the default document of drawings and pen files.
DRAWDECK_API bool useDefaultDwgSketchFile(krString::IString& path);

}  // namespace epIllustration
