// The illustration document: a curve-model document whose default group is
// the page root on view. Each page root gets its own model group, design
// block and work plane. View settings (screen-space dimensions, full
// resolution, drag mode) belong to the document, not to its undo history.
#pragma once

#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "Base/OS/Mutex.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epIllustration {

class GuideCurveDisplaySetting;

class RootLayerGroup;

class DRAWDECK_API Illustration : public epCommonModel::CommonModelDocument {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static Illustration* getAsIllustration(epKernel::Entity* entity);
    // A new document with its first page root; bit 1 of the flags makes it
    // transactable.
    static kr::Reference<Illustration> create(int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    RootLayerGroup* getRootLayerGroup() const;
    int getWidth() const;
    int getHeight() const;
    int getResolution() const;
    void setSize(int width, int height);
    krRTB::SignalVoid& getSizeChangedSignal() { return m_sizeChanged; }
    void onSizeChanged() { m_sizeChanged.emit(); }
    const ScreenspaceDimensions& getScreenspaceDimensions() const { return m_dimensions; }
    void setScreenspaceDimensions(const ScreenspaceDimensions& dimensions);
    void forceUpdateScreenspaceDimensions();
    bool getIsRenderedAtFullResolution() const { return m_fullResolution; }
    void setIsRenderedAtFullResolution(bool on);
    bool getDragMode() const { return m_dragMode; }
    void setDragMode(bool on);
    krThread::Mutex& getMutex() { return m_mutex; }
    int getMigratedRevision() const { return m_migratedRevision; }

    void addDesignBlock();
    void addWorkPlane();
    // Made on first use, gone with the document.
    GuideCurveDisplaySetting* getGuideCurveDisplaySetting();

    // The kernel's hooks.
    void migrate(int revision) override { m_migratedRevision = revision; }
    void postRestore() override;
    // The page's visible layers composited, shrunk to width by height.
    void updateThumbnail(int width, int height) override;
    epKernel::EntityOccurrence<epDC::DCGroup> getModelGroup(
        const epKernel::EntityOccurrence<CommonModelDocument>& occ) override;
    epDC::DCGroup* getModelGroup() const override;
    epCommonModel::Axis3dTransformInstance* getModelInstance() const override { return nullptr; }
    // The instance in the default group that leads to the model group.
    epKernel::Instance* getModelGroupInstance() const;

    Illustration();
    explicit Illustration(epKernel::IPFContext& context);

protected:
    ~Illustration() override;
    void commonInit(epDC::DCGroup* root) override;
    void illustrationInit(RootLayerGroup* root);

private:
    friend class RootLayerGroup;

    krThread::Mutex m_mutex;
    krRTB::SignalVoid m_sizeChanged;
    ScreenspaceDimensions m_dimensions;
    int32_t m_migratedRevision = -1;
    bool m_fullResolution = false;
    bool m_dragMode = false;
    mutable epSupport::WeakReference<epKernel::Instance> m_modelInstance;
    GuideCurveDisplaySetting* m_guideCurveSetting = nullptr;
};

// Names the root "Page" (or "Comp" for a component) with number 1 and
// answers the name.
DRAWDECK_API krString::IString setRootDefaultDisplayName(epKernel::Document* document, RootLayerGroup* root);
// The localised name of the document's work plane.
DRAWDECK_API const krString::IString& xyPlaneName();

}  // namespace epIllustration
