// The exported handle interface over illustration documents for programs
// that do not use the kernel's entity classes: counted handles over a
// document, its page root, folders, layers, instances and line segments.
// Handles over kernel objects hold no count on them (the objects outlive
// the handles), except the document handle. Nothing inside the library
// calls them.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/ImageHandles.h"
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epKernel {
class Document;
class Instance;
}

namespace epIllustration {

class Illustration;

class DRAWDECK_API epIllustrationDoc : public epSupport::ReferenceCount {
public:
    static kr::Reference<epIllustrationDoc> create();
    // A document whose page and canvas hold the image; null without one.
    static kr::Reference<epIllustrationDoc> create(epIllustrationImage* image);
    // Null for a document that is no illustration.
    static kr::Reference<epIllustrationDoc> getAsIllustrationDoc(epKernel::Document* document);
    void* getIllustration() const;
    kr::Reference<class epRootLayerFolder> getActiveRootLayerGroup() const;

protected:
    explicit epIllustrationDoc(Illustration* document);
    ~epIllustrationDoc() override;

private:
    kr::Reference<epKernel::Document> m_document;
};

class DRAWDECK_API epLayerGeneralData : public epSupport::ReferenceCount {
public:
    static kr::Reference<epLayerGeneralData> create(void* item);
    double getOpacity() const;
    void setOpacity(double opacity);
    bool getVisibility() const;
    void setVisibility(bool visible);
    bool getLockState() const;
    void setLockState(bool locked);
    // The item's pixels rendered over the canvas at zoom 1 (the item's
    // output holds only the view's area); null without an output.
    kr::Reference<epIllustrationImage> getImage() const;
    kr::Reference<epIllustrationImage> getPreview(int width, int height) const;
    virtual void clear() {}

protected:
    explicit epLayerGeneralData(void* item) : m_item(item) {}
    ~epLayerGeneralData() override;
    void* getLayerGroupItem() const { return m_item; }
    void* getIllustration() const;

private:
    void* m_item;
};

class DRAWDECK_API epLayer : public epLayerGeneralData {
public:
    using EBrushType = int32_t;
    static kr::Reference<epLayer> create(void* item);
    static epLayer* getAsLayer(epLayerGeneralData* handle);
    // The paint layer's pixels are cleared; other kinds stay.
    void clear() override;
    // The image's pixels into the paint layer at (0, 0).
    void setImage(epIllustrationImage* image);
    void startLayerEffect();
    void endLayerEffect();
    // Each argument is null or eight values: the from and to ranges of the
    // channel's replacement.
    void replaceHSLColor(const float* hue, const float* saturation, const float* lightness);
    // Painting through the handle is not offered: these do nothing.
    void setColorReplace(epColor&, epColor&, int) {}
    void beginPaint() {}
    void endPaint() {}
    void setBrushType(EBrushType) {}
    void setBrushColor(int, int, int, int) {}
    void setBrushSize(double) {}
    void setBrushIntensity(double) {}
    void startStroke(bool) {}
    void addStrokePoint(const krLinear::Point2&, double) {}
    void endStroke() {}

protected:
    explicit epLayer(void* item) : epLayerGeneralData(item) {}
    ~epLayer() override;
};

class DRAWDECK_API epLayerInstance : public epSupport::ReferenceCount {
public:
    static kr::Reference<epLayerInstance> create(void* instance);
    void* getKernelInstance() const { return m_instance; }
    void setName(krString::IString& name);
    krString::IString getName() const;
    kr::Reference<class epLayerFolder> getLayerFolder() const;
    kr::Reference<epLayer> getLayer() const;
    kr::Reference<epLayerGeneralData> getLayerGeneralData() const;

protected:
    explicit epLayerInstance(void* instance) : m_instance(instance) {}
    ~epLayerInstance() override;

private:
    void* m_instance;
};

class DRAWDECK_API epLayerFolder : public epLayerGeneralData {
public:
    static kr::Reference<epLayerFolder> create(void* item);
    static epLayerFolder* getAsLayerFolder(epLayerGeneralData* handle);
    int getLayerCount() const;
    // Child i of the folder's list, top first; null outside 0 .. count - 1.
    kr::Reference<epLayerInstance> getLayerInstanceByIndex(int i) const;
    // A paint (or vector) layer right above the active layer, made active.
    kr::Reference<epLayerInstance> addLayer(bool paint);
    // A paint layer on top of the page holding the image, made active.
    kr::Reference<epLayerInstance> addLayer(epIllustrationImage* image);
    // The instance the deletion makes active.
    kr::Reference<epLayerInstance> deleteLayer(epLayerInstance* instance);

protected:
    explicit epLayerFolder(void* item) : epLayerGeneralData(item) {}
    ~epLayerFolder() override;
};

class DRAWDECK_API epLineSegments : public epSupport::ReferenceCount {
public:
    static kr::Reference<epLineSegments> create(void* lineSegments);
    void* getLineSegments() const { return m_lineSegments; }

protected:
    explicit epLineSegments(void* lineSegments) : m_lineSegments(lineSegments) {}
    ~epLineSegments() override;

private:
    void* m_lineSegments;
};

class DRAWDECK_API epRootLayerFolder : public epLayerFolder {
public:
    using eModifyMode = int32_t;
    static kr::Reference<epRootLayerFolder> create(void* item);
    // A new page root in the document, which owns it.
    static kr::Reference<epRootLayerFolder> createRootLayerGroup(void* illustration);
    void setSize(int width, int height);
    void getSize(int& width, int& height) const;
    void setBackgroundColor(unsigned colour);
    unsigned getBackgroundColor() const;
    kr::Reference<epLayerInstance> getBackgroundInstance() const;
    void setActive(epLayerInstance* instance);
    kr::Reference<epLayerInstance> getActive() const;
    kr::Reference<epIllustrationImage> getBackgroundTexture() const;
    // A new four-channel image of the page's layers, over the paper when
    // asked.
    kr::Reference<epIllustrationImage> compositeVisibleLayers(bool withBackground) const;
    bool exportImage(const krString::IString& path) const;
    kr::Reference<epIllustrationImage> getMaskImage() const;
    kr::Reference<epLineSegments> getMaskingLineSegments() const;
    kr::Reference<epLineSegments> getEntireMaskLineSegments() const { return kr::Reference<epLineSegments>(); }
    void startMakingSelection(eModifyMode mode);
    void addSelectionPoint(const krLinear::Point2& point);
    // Replaces the page's selection by the polygon once it has three
    // points; further points extend the same polygon.
    void endMakingSelection();
    // The polygon's edges: each point with the vector to the next.
    const kr::vector<SequencePoint>& getSelectionEdges() const;
    void duplicateActiveLayer();
    kr::Reference<epIllustrationImage> duplicateActiveImage() const;

protected:
    explicit epRootLayerFolder(void* item);
    ~epRootLayerFolder() override;

private:
    kr::vector<krLinear::Point2> m_given;
    kr::vector<krLinear::Point2> m_polygon;
    kr::vector<SequencePoint> m_edges;
    eModifyMode m_mode = 0;
};

}  // namespace epIllustration
