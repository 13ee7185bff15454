#pragma once
// The drawing file filter: offers drawings for open, save in four versions,
// import and export, and hands every operation to the translator it loads
// on first use. After an import it looks once more at the document: curves
// far outside the canvas go, and very small curves may go on request.
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"
#include "drawingfilter_export.h"

#include <cstdint>
#include <vector>

namespace epKernel {
class AddIn;
class Document;
}  // namespace epKernel

namespace epDWG {

// Corners of the area outside which imported curves are dropped.
struct OuterSpaceRect {
    int32_t minX, minY, maxX, maxY;
};
DRAWINGFILTER_API OuterSpaceRect outerSpaceRect(int32_t canvasWidth, int32_t canvasHeight);

// What the filter asks of an imported illustration. The illustration model
// provides it (illustrationDocumentAccess); tests put others in its place.
class DRAWINGFILTER_API ImportedDocumentAccess {
public:
    virtual ~ImportedDocumentAccess();
    // The canvas size of the document's root layer group; false when it is
    // no illustration or has none.
    virtual bool canvasSize(epKernel::Document* document, int32_t& width, int32_t& height) = 0;
    // Whether the host CAD application saved the document last.
    virtual bool savedByHostCad(epKernel::Document* document) = 0;
    // Curves of the root group and its instanced sub-groups that lie wholly
    // outside the rectangle, or are shorter than the length; curves that
    // bound a fill are never listed. Entity ids.
    virtual std::vector<uint64_t> curvesOutside(epKernel::Document* document, const OuterSpaceRect& rect) = 0;
    virtual std::vector<uint64_t> smallCurves(epKernel::Document* document, double minLength) = 0;
    // Deletes the entities still there in one transaction of the given name.
    virtual bool deleteCurves(epKernel::Document* document, const std::vector<uint64_t>& ids,
                              const krString::IString& transactionName) = 0;
};
DRAWINGFILTER_API void setImportedDocumentAccess(ImportedDocumentAccess* access);

class DRAWINGFILTER_API DWGFileFilter : public epKernel::FileFilter, public krRTB::SignalClient {
public:
    static kr::Reference<DWGFileFilter> create();

    bool execute(epKernel::FileFilterExecuteContext* context) override;
    bool postExecuteCheck(epKernel::FileFilterExecuteContext* context) override;
    int getPostExecuteMessages(krString::IString& question, krString::IString& detail) override;
    // Deletes the small curves found by the last check when the answer is 1.
    bool postExecuteAction(epKernel::FileFilterExecuteContext* context, int answer) override;
    epKernel::IFileOptions* getFileOptions(int32_t flag, const krString::IString& fileName) const override;
    void reset() override;
    void getPageSize(const krString::IString& sourceName, double resolution, double& width, double& height);
    const std::vector<uint64_t>& smallCurves() const { return m_smallCurves; }

protected:
    DWGFileFilter();
    ~DWGFileFilter() override;

private:
    std::vector<uint64_t> m_smallCurves;
    krString::IString m_postExecuteMessage;
};

DRAWINGFILTER_API void onStartup(epKernel::AddIn* addIn);
DRAWINGFILTER_API void onShutdown();
DRAWINGFILTER_API void onTranslatorStartup(epKernel::AddIn* addIn);
DRAWINGFILTER_API void onTranslatorShutdown();
DRAWINGFILTER_API void forceLink();
// The add-in that owns the filter's texts; null outside its start-up.
DRAWINGFILTER_API epKernel::AddIn* dwgAddIn();

}  // namespace epDWG
