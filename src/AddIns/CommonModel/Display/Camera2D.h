// How a flat canvas is shown in a pane: zoom, rotation in the plane,
// mirroring and placement, kept as one canvas-to-screen matrix. Screen
// points are pane pixels with y upwards.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Utility/Signal.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
}

namespace epCommonModel {

class CURVEWRIGHT_API Camera2D {
public:
    // The range of zoom the camera keeps to.
    static constexpr double kMinScale = 0.05;
    static constexpr double kMaxScale = 50.0;

    Camera2D();
    Camera2D(const Camera2D&) = delete;
    Camera2D& operator=(const Camera2D&) = delete;
    virtual ~Camera2D();

    // Fires the changed signal once after any number of changes.
    virtual void update();
    bool isDirty() const { return m_dirty; }

    bool isInInteraction() const { return m_operationType != -1; }
    // -1 ends the navigation in progress.
    void setOperationType(int type);
    int getOperationType() const { return m_operationType; }

    const krLinear::Point2& getScreenSize() const { return m_screenSize; }
    void setScreenSize(const krLinear::Point2& size);
    // Clamped to the camera's zoom range.
    void setScale(double scale);
    double getScale() const { return m_scale; }
    void setRotationInRadiansClockwise(double radians);
    double getRotationInRadiansClockwise() const { return m_rotation; }
    void setRotationInDegreesClockwise(double degrees);
    double getRotationInDegreesClockwise() const;
    // Turns the view about the canvas centre.
    void rotateClockwiseInDegrees(int degrees);
    bool isRotatedToAxes() const;
    // Rounded to whole pixels; the canvas stays where it is on screen.
    void setPivot(const krLinear::Point2& pivot);
    const krLinear::Point2& getPivot() const { return m_pivot; }
    void setBounding(const krLinear::Point2& size);
    const krLinear::Point2& getBounding() const { return m_bounding; }
    void setIsFlippedHorizontally(bool on);
    bool isFlippedHorizontally() const { return m_flipH; }
    void setIsFlippedVertically(bool on);
    bool isFlippedVertically() const { return m_flipV; }
    void flipHorizontally();
    void flipVertically();
    // Takes effect when the matrix is next built.
    void setOffsetRelativeToGeometry(double x, double y);
    void centerOverCanvas();
    void fitAll();

    const krLinear::ProjMatrix& getViewProjectionMatrix() const;
    krLinear::Point2 toScreen(const krLinear::Point2& canvas) const;
    krLinear::Point2 toImage(const krLinear::Point2& screen) const;
    // Borders included.
    bool isInBounding(const krLinear::Point2& screen) const;

    // An orthographic camera for drawing and picking in 3D.
    void getCamera(krGeom::Camera& camera) const;
    // The view as the navigation library describes it: eye, target, up and
    // extent. The camera takes its own output back.
    bool getOrbwellParams(krLinear::Point& first, krLinear::Point& second, krLinear::Normal& up,
                          krLinear::Point2& extent) const;
    bool setOrbwellParams(const krLinear::Point& first, const krLinear::Point& second, const krLinear::Vector& up,
                          const krLinear::Point2& extent);

    krRTB::SignalVoid changed;
    krRTB::SignalVoid interactionStarted;
    krRTB::SignalVoid viewSettled;
    krRTB::SignalVoid screenSizeChanged;

private:
    void setDirty();
    void setViewPort(const krLinear::Point2& viewport);
    void setOrigin(const krLinear::Point2& origin);
    const krLinear::Point2& getOrigin() const { return m_origin; }
    void setOffset(const krLinear::Point2& offset);
    const krLinear::Point2& getOffset() const { return m_offset; }
    void getViewPortScale(double& vx, double& vy) const;
    // The rotation as the navigation library sees it: mirrored once, reversed.
    double signedRotation() const;
    void output() const;

    bool m_dirty = false;
    mutable krLinear::ProjMatrix m_matrix{1.0};
    mutable bool m_matrixValid = true;
    double m_rotation = 0.0;
    krLinear::Point2 m_offset{0.0, 0.0};
    krLinear::Point2 m_origin{0.0, 0.0};
    double m_scale = 1.0;
    bool m_flipH = false;
    bool m_flipV = false;
    krLinear::Point2 m_pivot{0.0, 0.0};
    krLinear::Point2 m_viewport{100.0, 100.0};
    krLinear::Point2 m_bounding{0.0, 0.0};
    krLinear::Point2 m_screenSize{100.0, 100.0};
    int m_operationType = -1;
    krLinear::Point2 m_geometryOffset{0.0, 0.0};
};

}  // namespace epCommonModel
