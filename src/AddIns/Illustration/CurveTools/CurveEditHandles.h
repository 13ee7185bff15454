// The two small handles the zone, fair, straighten and combine tools put on
// the canvas: a slider that stands on a vertex of a point list and snaps to
// the vertex nearest the pointer, and a push button that reports its press
// and release. Both are drawn as screen-sized image squares.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace krImage {
class Image;
}
namespace krGeom {
class CompactMesh;
}
namespace epCommonModel {
class Polyline2d;
}

namespace epIllustration {

class DRAWDECK_API KCurveSliderManip : public SliderHandle {
public:
    KCurveSliderManip(int position, int id);
    KCurveSliderManip(const epCommonModel::Polyline2d* polyline, int position, int id);
    KCurveSliderManip(const kr::vector<krLinear::Point2>& points, int position, int id);

    // A zone tool judges every index the slider is dragged to; not owned.
    void setContext(ZoneTool* tool) { m_context = tool; }
    ZoneTool* getContext() const { return m_context; }
    void setZoneTool(ZoneTool* tool) override { setContext(tool); }
    // Not owned; a non-null polyline drops the point list.
    void setCurve(const epCommonModel::Polyline2d* polyline);
    // The list is copied: owners rebuild theirs while the slider lives.
    void setPntCurve(const kr::vector<krLinear::Point2>& points) override;
    void setPosID(int index) override;
    int getPosID() const override { return m_position; }
    int getManipID() const override { return m_id; }
    bool isDragging() const { return m_dragging; }

    // The image for the current index and state; farEnd is set for an end
    // index above 0.
    krImage::Image* selectImage(bool drawn, bool& farEnd) const;
    static void getVertexDirection(const kr::vector<krLinear::Point2>& points, int index, krLinear::Point2& point,
                                   krLinear::Vector2Flt& direction);
    static void loadResources();

    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    using SliderHandle::manipEvent;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;
    epCommonModel::DrawItem* drawItem() const { return m_item.get(); }

protected:
    void handleVisibilityChange() override;

private:
    void init();
    int vertexCount() const;

    ZoneTool* m_context = nullptr;
    const epCommonModel::Polyline2d* m_polyline = nullptr;
    kr::vector<krLinear::Point2> m_points;
    bool m_hasPoints = false;
    int m_position;
    int m_id;
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_lastScale = 0.0;
    bool m_dragging = false;
    krImage::Image* m_image = nullptr;
};

class KCurveFlipManip;

// The drawing state of one flip button.
class DRAWDECK_API FlipDrawData {
public:
    explicit FlipDrawData(KCurveFlipManip* owner) : m_owner(owner) {}
    virtual ~FlipDrawData() = default;
    FlipDrawData(const FlipDrawData&) = delete;
    FlipDrawData& operator=(const FlipDrawData&) = delete;

    void setPosition(const krLinear::Point& p);
    void setScale(double s);
    void setImageIndex(int index);
    int getImageIndex() const { return m_imageIndex; }
    bool needsRebuild() const { return m_rebuild; }
    // Makes the item on first use and rebuilds the square when marked.
    void refresh(epCommonModel::UpdateContext& context);
    // Outside a draw pass: a rebuild only when the item shows another image.
    void refreshPlaced();
    epCommonModel::DrawItem* drawItem() const { return m_item.get(); }

private:
    void rebuild();

    kr::Reference<krGeom::CompactMesh> m_mesh;
    bool m_rebuild = true;
    double m_scale = 1.0;
    int m_imageIndex = 0;
    kr::Reference<epCommonModel::DrawItem> m_item;
    krLinear::Point m_position{0.0, 0.0, 0.0};
    KCurveFlipManip* m_owner;
};

class DRAWDECK_API KCurveFlipManip : public FlipHandle {
public:
    KCurveFlipManip();

    // For every flip button until the next one is made.
    void setResources(const krString::CString& group, const krString::CString& normal,
                      const krString::CString& hover, const krString::CString& pressed);
    // The image in use for an index (0 normal, 1 hover, 2 pressed).
    static krImage::Image* imageInUse(int index);

    void setPosition(const krLinear::Point& p) override;
    krLinear::Point getPosition() const override { return m_position; }
    bool isDirty() const { return m_dirty; }
    void setDirty() { m_dirty = true; }
    void resetDirty() { m_dirty = false; }
    bool isPressed() const { return m_pressed; }
    virtual void sendClicked(bool pressed);
    void updateDraw();
    const FlipDrawData& drawData() const { return *m_drawData; }

    bool getManipLocation(krLinear::Point& out) const override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    using FlipHandle::manipEvent;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

protected:
    ~KCurveFlipManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    FlipDrawData* m_drawData;
    bool m_pressed = false;
    bool m_dirty = false;
    krLinear::Point m_position{0.0, 0.0, 0.0};
};

// Makes the curve tools' handles the ones the selection handles start.
DRAWDECK_API void installCurveEditHandles();

}  // namespace epIllustration
