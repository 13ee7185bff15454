// The export-only SVG file filter, its options, and the writer that paints a
// page's stroke curves (and optionally a picture of its layers and a frame
// along the canvas) through Qt's SVG generator.
#pragma once

#include <map>

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/FileFilter.h"
#include "drawdeck_export.h"

class QImage;

namespace epKernel {
class AddIn;
class Document;
}

namespace epIllustration {

class DRAWDECK_API SvgExportOptions : public epKernel::IExportOptions {
public:
    enum ELayerSource { eAllLayers = 0, eVectorLayerOnly = 1, ePaintLayerOnly = 2, eSelectedLayerOnly = 3 };

    static kr::Reference<SvgExportOptions> create();
    static SvgExportOptions* getAsSvgExportOptions(epKernel::IFileOptions* options);
    SvgExportOptions(const SvgExportOptions& other);
    SvgExportOptions& operator=(const SvgExportOptions& other);

    void setAttributes(const std::map<krString::CString, krString::IString>& attributes) override;
    void getAttributes(const krString::CString&, krString::IString&) override {}

    int getLayerSource() const { return m_layerSource; }
    bool getExportCompositedLayers() const { return m_composited; }
    bool getDrawBoundBox() const { return m_boundBox; }

protected:
    SvgExportOptions() = default;
    void setLayerSource(const krString::IString& value);

private:
    int m_layerSource = eAllLayers;
    bool m_composited = false;
    bool m_boundBox = false;
};

class DRAWDECK_API SvgImportOptions : public epKernel::IImportOptions {
public:
    static kr::Reference<SvgImportOptions> create();
    static SvgImportOptions* getAsSvgImportOptions(epKernel::IFileOptions* options);
    SvgImportOptions(const SvgImportOptions&) : epKernel::IImportOptions() {}
    SvgImportOptions& operator=(const SvgImportOptions&) { return *this; }
    void setAttributes(const std::map<krString::CString, krString::IString>&) override {}
    void getAttributes(const krString::CString&, krString::IString&) override {}

protected:
    SvgImportOptions() = default;
};

class DRAWDECK_API SvgFileFilter : public epKernel::FileFilter {
public:
    SvgFileFilter();

    // Adds one filter to the registry at order key 5.0.
    static void registerFilter();
    static bool registerFilterOf(epKernel::AddIn* addIn);

    // Exports for flag 4; nothing else. The context's ok().
    bool execute(epKernel::FileFilterExecuteContext* context) override;
    // Error 1 in the context when the file could not be written.
    virtual bool exportFile(kr::Reference<epKernel::FileFilterExecuteContext> context);

protected:
    ~SvgFileFilter() override;
};

// The document's current page as an SVG file; false for a null document and
// when the file could not be written (the old file then stays).
DRAWDECK_API bool writeSvgDocument(epKernel::Document* document, const krString::IString& path,
                                   SvgExportOptions* options);

// What the writer paints: a picture (may be null; upright, premultiplied)
// under the first page record's curves, then the frame. Canvas coordinates
// run upwards; the file's run downwards.
DRAWDECK_API bool writeSvgPages(const krString::IString& path, int width, int height, int resolution,
                                const PageInfoList& pages, const QImage* picture, bool boundBox);

}  // namespace epIllustration
