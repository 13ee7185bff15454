// The small image handles that curve tools put on the canvas (grips,
// stickers, the pinned-point handle of a KCurve, check marks), the image
// rectangle that buttons draw with, and a polyline drawn in the view that can
// report the pointer's canvas position. Image handles keep their bitmap's
// pixel size at every zoom.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/HandleSignals.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
class CompactMesh;
}  // namespace krGeom
namespace krImage {
class Image;
}

namespace epCommonModel {

class DeleteHandleManip;
class KCurveContext;
class Point3d;
class Polyline2d;

// A manipulator's state image drawn as a screen-aligned rectangle placed by
// a viewport transformation.
class CURVEWRIGHT_API Manipulator2DAffordance : public epSupport::ReferenceCount {
public:
    // 0 passive, 1 hover, 3 active; 2 is unused.
    using State = int32_t;

    explicit Manipulator2DAffordance(Manipulator* owner);

    void setImage(State state, krImage::Image* image);
    void setState(State state);
    State getState() const { return m_state; }
    // The image of the current state, or null.
    krImage::Image* image() const;
    // The image's size in pixels over the scale; height first.
    void getSize(double& height, double& width) const;
    // (width, height).
    krLinear::Vector2 getSize() const;
    double getScale() const { return m_scale; }
    // Offset first, then the turn, then onto the projected point; a point
    // the camera cannot project leaves the placement as it was.
    void updatePosition(const krGeom::Camera& camera, const krLinear::Point& point, const krLinear::Vector2& offset,
                        double angle);
    void updatePosition(double x, double y, const krLinear::Vector2& offset);
    void updateTransformation(const krLinear::AffineMatrix& m);
    const krLinear::AffineMatrix& getTransformation() const { return m_transformation; }
    void setIsVisible(bool visible);
    void handleUpdate(UpdateContext& context);
    DrawItem* getDrawItem() const { return m_item.get(); }

protected:
    ~Manipulator2DAffordance() override;

private:
    Manipulator* m_owner;
    double m_scale = 1.0;
    State m_state = 0;
    krLinear::AffineMatrix m_transformation{1.0};
    kr::Reference<DrawItem> m_item;
    krImage::Image* m_images[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A grip that reports press, drag and release; listeners move it.
class CURVEWRIGHT_API KCurveGripManip : public Manipulator {
public:
    KCurveGripManip();

    // A point within 1e-6 of the current one is ignored.
    void setPosition(const krLinear::Point& p);
    const krLinear::Point& getPosition() const { return m_position; }
    bool getManipLocation(krLinear::Point& out) const override;
    void setDragging(bool on) { m_dragging = on; }
    bool isDragging() const { return m_dragging; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;
    // The state's image; the passive one when `live` is false.
    virtual krImage::Image* selectImage(bool live);
    DrawItem* drawItem() const { return m_item.get(); }

    krRTB::Signal3Args<KCurveGripManip*, CallInfo&, krUI::MouseEvent&> pressSignal;
    Signal4Args<KCurveGripManip*, const krLinear::Point&, CallInfo&, krUI::MouseEvent&> dragSignal;
    krRTB::Signal3Args<KCurveGripManip*, CallInfo&, krUI::MouseEvent&> releaseSignal;

protected:
    ~KCurveGripManip() override;
    void handleVisibilityChange() override;

private:
    krLinear::Point m_position{0.0, 0.0, 0.0};
    kr::Reference<DrawItem> m_item;
    double m_scale = 0.0;
    bool m_dragging = false;
    krImage::Image* m_image = nullptr;
};

// A grip with sticker images, for a point or for a segment.
class CURVEWRIGHT_API StickerManip : public KCurveGripManip {
public:
    StickerManip();

    void setForSegment(bool on) { m_forSegment = on; }
    bool getForSegment() const { return m_forSegment; }

    krImage::Image* selectImage(bool live) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

protected:
    ~StickerManip() override;

private:
    bool m_forSegment = false;
};

// The handle of a pinned point of a KCurve: drags the pin through the KCurve
// context and can carry a delete handle. Usable once it has a context.
class CURVEWRIGHT_API KCurvePointManip : public Manipulator {
public:
    explicit KCurvePointManip(Point3d* point);

    void setContext(KCurveContext* context) { m_context = context; }
    KCurveContext* getContext() const { return m_context; }
    Point3d* getPoint() const { return m_point; }
    bool canDelete() const { return m_canDelete; }
    // Switching it off removes the delete handle.
    void setCanDelete(bool on);
    bool markedForRemoval() const { return m_markedForRemoval; }
    void setMarkedForRemoval(bool on) { m_markedForRemoval = on; }
    bool isDragging() const { return m_dragging; }
    void addDeleteHandle();
    void removeDeleteHandle();
    DeleteHandleManip* deleteHandle() const { return m_deleteHandle; }
    void deleteHandleClicked(DeleteHandleManip* handle);
    // Closer than 2 units in the canvas plane; depth is ignored.
    bool coincidesWith(const krLinear::Point& p) const;
    virtual bool isHidden() const { return false; }

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    bool getManipLocation(krLinear::Point& out) const override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;
    krImage::Image* selectImage(bool live);
    DrawItem* drawItem() const { return m_item.get(); }

protected:
    ~KCurvePointManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    KCurveContext* m_context = nullptr;
    kr::Reference<Point3d> m_point;
    kr::Reference<DrawItem> m_item;
    double m_scale = 0.0;
    bool m_canDelete = true;
    bool m_markedForRemoval = false;
    bool m_dragging = false;
    DeleteHandleManip* m_deleteHandle = nullptr;
    krImage::Image* m_image = nullptr;
    bool m_shown = true;
};

class CheckMarkManip;

// What a check mark draws: its quad for the state's image at a position.
class CURVEWRIGHT_API CheckMarkDrawData {
public:
    explicit CheckMarkDrawData(CheckMarkManip* owner) : m_owner(owner) {}
    CheckMarkDrawData(const CheckMarkDrawData&) = delete;
    CheckMarkDrawData& operator=(const CheckMarkDrawData&) = delete;

    void setDirty() { m_dirty = true; }
    void setScale(double s);
    double getScale() const { return m_scale; }
    void setState(int state);
    int getState() const { return m_state; }
    void setPosition(const krLinear::Point& p);
    const krLinear::Point& getPosition() const { return m_position; }
    // Makes the item on first use, rebuilds the quad while dirty or when
    // the item shows another image, and places it.
    void refresh(UpdateContext& context);
    DrawItem* drawItem() const { return m_item.get(); }

private:
    kr::Reference<krGeom::CompactMesh> m_mesh;
    bool m_dirty = true;
    double m_scale = 1.0;
    int m_state = 0;
    kr::Reference<DrawItem> m_item;
    krLinear::Point m_position{0.0, 0.0, 0.0};
    CheckMarkManip* m_owner;
};

// A clickable check mark at a point, or 30 pixels off an anchor beside a
// direction. The images in use are shared by every check mark.
class CURVEWRIGHT_API CheckMarkManip : public Manipulator {
public:
    CheckMarkManip();

    void setPosition(const krLinear::Point& p);
    void setPosition(const krLinear::Point& anchor, const krLinear::Vector& direction, bool side);
    const krLinear::Point& getPosition() const { return m_imagePosition; }
    // For every check mark until the next one is made; a missing image is null.
    void setResources(const krString::CString& group, const krString::CString& normal,
                      const krString::CString& highlight, const krString::CString& clicked);
    void setDirty() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    void resetDirty() { m_dirty = false; }
    void updatePosition();
    void updateDraw();
    virtual void sendClicked(bool pressed);
    // The image of a state (0 normal, 1 highlight, 2 clicked) in use.
    static krImage::Image* imageInUse(int state);

    bool getManipLocation(krLinear::Point& out) const override;
    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;
    CheckMarkDrawData& drawData() { return *m_drawData; }

    krRTB::Signal2Args<CheckMarkManip*, bool> clickedSignal;

protected:
    ~CheckMarkManip() override;
    void handleStateChange() override;
    void handleVisibilityChange() override;

private:
    // The hand-over to the draw data that updateDraw and handleUpdate share.
    void refreshDraw(UpdateContext& context);

    CheckMarkDrawData* m_drawData;
    krLinear::Point m_imagePosition{0.0, 0.0, 0.0};
    krLinear::Point m_anchor{0.0, 0.0, 0.0};
    krLinear::Vector m_direction{0.0, 0.0, 1.0};
    bool m_pressed = false;
    bool m_side = false;
    bool m_dirty = false;
    bool m_anchored = false;
    // The last update's call, for updateDraw outside the update pass.
    CallInfo* m_lastCall = nullptr;
};

// A polyline (3D points, 2D points or a Polyline2d) drawn in the view in one
// of three colours; it can report the canvas point of each press, drag and
// release. Point lists are copied: the caller's may go away.
class CURVEWRIGHT_API PolylineDrawManip : public Manipulator {
public:
    // 0 "Point_Move", 1 "curveManip_addPt", 2 "Translate_Free".
    using Mode = int32_t;

    PolylineDrawManip(const kr::vector<krLinear::Point>& points, int start, int end);
    PolylineDrawManip(const kr::vector<krLinear::Point2>& points, int start, int end);
    PolylineDrawManip(const Polyline2d* polyline, int start, int end);

    // New points for a point-list source of the same kind; marks it modified.
    void setPoints(const kr::vector<krLinear::Point>& points);
    void setPoints(const kr::vector<krLinear::Point2>& points);

    void setColor(const krUtil::Color& color);
    void setColor(const krUtil::Color& normal, const krUtil::Color& active, const krUtil::Color& dragging);
    const krUtil::Color& getColor() const { return m_colors[0]; }
    void setLineWidth(float width);
    float getLineWidth() const { return m_lineWidth; }
    void setRange(int start, int end);
    void getRange(int& start, int& end) const;
    void setHandleEvent(bool on);
    bool getHandleEvent() const { return m_handleEvent; }
    void setMode(Mode mode);
    Mode getMode() const { return m_mode; }
    void setZoomCenter(const krLinear::Point2& c);
    void setModified();
    void setDragging(bool on) { m_dragging = on; }
    bool isDragging() const { return m_dragging; }
    double getScale() const { return m_scale; }
    // Empty unless the source is of that kind.
    const kr::vector<krLinear::Point>& getCurve() const { return m_points3; }
    const kr::vector<krLinear::Point2>& getCurve2D() const { return m_points2; }
    const Polyline2d* getPolyline2d() const;
    DrawItem* drawItem() const { return m_item.get(); }

    void handleUpdate(UpdateContext& context) override;
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    krUI::Cursor* onCursorQuery(CallInfo& call) override;

    krRTB::Signal2Args<PolylineDrawManip*, const krLinear::Point&> pressSignal;
    krRTB::Signal2Args<PolylineDrawManip*, const krLinear::Point&> dragSignal;
    krRTB::Signal2Args<PolylineDrawManip*, const krLinear::Point&> releaseSignal;

protected:
    ~PolylineDrawManip() override;
    void handleVisibilityChange() override;

private:
    enum class Source { ePoints, ePoints2, ePolyline };
    void init();
    // The source's points from the range, as 3D points.
    void rangePoints(kr::vector<krLinear::Point>& out) const;

    Source m_source;
    kr::vector<krLinear::Point> m_points3;
    kr::vector<krLinear::Point2> m_points2;
    kr::Reference<Polyline2d> m_polyline;
    kr::Reference<DrawItem> m_item;
    krUtil::Color m_colors[3];
    float m_lineWidth = 0.0f;
    bool m_modified = true;
    bool m_dragging = false;
    int m_rangeStart;
    int m_rangeEnd;
    bool m_handleEvent = false;
    Mode m_mode = 0;
    bool m_hasZoomCenter = false;
    krLinear::Point2 m_zoomCenter{0.0, 0.0};
    double m_scale = 0.0;
};

// The screen-constant quad of an image handle: [-c, c] with c = 5 / s (0
// when collapsed) at depth z, sized to the image's pixels at scale s.
kr::Reference<krGeom::CompactMesh> makeImageQuad(double s, const krImage::Image* image, float z, bool collapsed);
// The angle from +Y to a direction, measured clockwise about +Z.
double angleFromY(const krLinear::Vector& d);
// The point handles' images of "ui|epCommonModel|DirectionPointManip":
// the "warp" or "other" set, state 0 default, 1 highlight, 2 selected.
krImage::Image* pointHandleImage(bool warp, int state);
// "Point_Move" of the same group.
krUI::Cursor* pointMoveCursor();

}  // namespace epCommonModel
