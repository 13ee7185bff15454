// The tools that turn a mouse drag into the basic camera movements: orbit
// about the pivot, pan sideways, zoom towards a point (also into a drawn
// rectangle and with the mouse wheel).
#pragma once

#include "ViewNavigation/ApplicationParameters.h"
#include "ViewNavigation/TimedValues.h"
#include "ViewNavigation/Tool.h"

namespace Orbwell {

class ORBWELLNAV_API OrbitTool : public Tool {
public:
    OrbitTool();
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    void OnDraw() override;

    void SetPreserveSceneUp(bool on) { preserveSceneUp = on; }
    bool GetPreserveSceneUp() const { return preserveSceneUp; }
    void SetConstrained(bool on) { constrained = on; }
    bool GetConstrained() const { return constrained; }

private:
    bool preserveSceneUp = true;
    bool constrained = false;
    bool savedPreserveUp = false;
    bool savedAlignUp = false;
};

class ORBWELLNAV_API PanTool : public Tool {
public:
    PanTool();
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    void OnDraw() override;

private:
    Vector3 savedPivot;
};

class ORBWELLNAV_API ZoomTool : public Tool {
public:
    ZoomTool();
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    void OnDraw() override;

    void SetClickZoomEnabled(bool on) { clickZoomEnabled = on; }
    bool GetClickZoomEnabled() const { return clickZoomEnabled; }
    void SetConstrainZoom(bool on) { constrainZoom = on; }
    bool GetConstrainZoom() const { return constrainZoom; }
    void SetUseCurrentPivotPoint(bool on) { useCurrentPivotPoint = on; }
    bool GetUseCurrentPivotPoint() const { return useCurrentPivotPoint; }
    void SetMaxZoomInHUD(DynamicIcon2D* icon) { maxZoomInHUD = icon; }
    DynamicIcon2D* GetMaxZoomInHUD() const { return maxZoomInHUD; }
    void SetMaxZoomOutHUD(DynamicIcon2D* icon) { maxZoomOutHUD = icon; }
    DynamicIcon2D* GetMaxZoomOutHUD() const { return maxZoomOutHUD; }

protected:
    virtual bool BeginZoom(int x, int y);
    virtual bool UpdateZoom(int x, int y);
    virtual bool EndZoom();
    // The point under (x, y): the scene hit, or where the pick ray meets
    // the plane through the camera's target.
    Vector3 PickPoint(int x, int y, const CameraParameters& camera);
    void BeginRecord();
    void EndRecord();
    void AddSubrecord();

private:
    bool clickZoomEnabled = true;
    bool constrainZoom = false;
    bool useCurrentPivotPoint = false;
    DynamicIcon2D* maxZoomInHUD = nullptr;
    DynamicIcon2D* maxZoomOutHUD = nullptr;
    // Only the parameters a zoom changes are put back at its end, so a
    // viewport resize or new bounds during the zoom stay.
    double savedZoomBackDistance = 0.0;
    bool savedZoomMinLimitMotion = false;
};

class ORBWELLNAV_API RectZoomTool : public ZoomTool {
public:
    enum Mode : int { CentreMode = 0, CornerMode = 1 };
    RectZoomTool();
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnKeyDown(KeyID key) override;
    bool OnKeyUp(KeyID key) override;
    void OnDraw() override;

    void SetDrawRectHUD(DynamicIcon2D* icon) { drawRectHUD = icon; }
    DynamicIcon2D* GetDrawRectHUD() const { return drawRectHUD; }
    int GetRectangleMode() const { return rectangleMode; }
    // Vertices (min x, max y), (max x, max y), (max x, min y), (min x, min y).
    const float* GetWhiteRectangle() const { return whiteRect; }
    const float* GetBlackRectangle() const { return blackRect; }
    const float* GetCrosshair() const { return crosshair; }

protected:
    void UpdateRectangle(int x, int y);
    void UpdateCrosshair(int x, int y, int size);
    void CheckCursorBounds(int& x, int& y);
    static void ConvertWhiteToBlack(const float* white, float* black);

private:
    void DrawRectangle(bool withCrosshair);
    int pressX = 0, pressY = 0;
    int rectangleMode = CornerMode;
    DynamicIcon2D* drawRectHUD = nullptr;
    float crosshair[12] = {};
    float whiteRect[12] = {};
    float blackRect[12] = {};
};

class ORBWELLNAV_API MouseWheelZoomTool : public ZoomTool {
public:
    MouseWheelZoomTool();
    bool OnMouseWheel(int x, int y, int delta) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    void OnDraw() override;
    // Public: the view manager ends a wheel zoom of its own.
    bool EndZoom() override;

private:
    int wheelX = 0, wheelY = 0;
    int accumulatedDelta = 0;
    Timer idleTimer;
};

} // namespace Orbwell
