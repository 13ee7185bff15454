// First-person and point-picking tools: look around on the spot, look while
// sliding, walk through the scene, centre the view on a picked point and
// look squarely at a picked face; and the recorder of storyboard walks.
#pragma once

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/TimedValues.h"
#include "ViewNavigation/Tool.h"

#include <vector>

namespace Orbwell {

class Helmdial;
class Storyboard;
class TrackMenu;

class ORBWELLNAV_API LookTool : public Tool {
public:
    LookTool();
    void OnDraw() override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;

    void SetInvertVerticalAxis(bool on) { invertVerticalAxis = on; }
    bool GetInvertVerticalAxis() const { return invertVerticalAxis; }
    void SetAlignUpDirection(bool on) { alignUpDirection = on; }
    bool GetAlignUpDirection() const { return alignUpDirection; }

private:
    bool invertVerticalAxis = false;
    bool savedInvertVerticalAxis = false;
    bool alignUpDirection = true;
    bool savedAlignUpDirection = false;
};

class ORBWELLNAV_API LookMoveTool : public LookTool {
public:
    LookMoveTool();
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnKeyDown(KeyID key) override;
    bool OnKeyUp(KeyID key) override;

    void SetSpeedFactor(double s) { speedFactor = s; }
    double GetSpeedFactor() const { return speedFactor; }

protected:
    void UpdateSlide();

private:
    bool SetSlideKey(KeyID key, bool down);
    double speedFactor = 1.0;
    bool rightHeld = false, leftHeld = false, forwardHeld = false, backHeld = false;
};

class ORBWELLNAV_API WalkTool : public Tool {
public:
    WalkTool();
    void OnDraw() override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnKeyDown(KeyID key) override;
    bool OnKeyUp(KeyID key) override;

    void SetMessageHUD(DynamicIcon2D* icon) { messageHUD = icon; }
    DynamicIcon2D* GetMessageHUD() const { return messageHUD; }
    void SetWarningHUD(DynamicIcon2D* icon) { warningHUD = icon; }
    DynamicIcon2D* GetWarningHUD() const { return warningHUD; }
    void SetUpDownHUD(DynamicIcon2D* icon) { upDownHUD = icon; }
    DynamicIcon2D* GetUpDownHUD() const { return upDownHUD; }
    void SetRewindHistoryInterval(double seconds) { rewindHistoryInterval = seconds; }
    double GetRewindHistoryInterval() const { return rewindHistoryInterval; }
    bool IsWalking() const { return walking; }

protected:
    void GetStartPosition(int& x, int& y);
    CursorID GetWalkCursorID();

private:
    bool FlyKey(KeyID key, bool down);
    bool walking = false;
    DynamicIcon2D* messageHUD = nullptr;
    DynamicIcon2D* warningHUD = nullptr;
    DynamicIcon2D* upDownHUD = nullptr;
    double rewindHistoryInterval = 0.0;
    Timer rewindTimer;
};

class ORBWELLNAV_API CenterTool : public Tool {
public:
    CenterTool(Helmdial* wheel, TrackMenu* menu, StringID pivotLabel);
    void OnDraw() override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    void Activate() override;
    void Deactivate() override;

    void SetOffModelHUD(DynamicIcon2D* icon) { offModelHUD = icon; }
    void SetPersistantHUD(DynamicIcon2D* icon) { persistentHUD = icon; }
    bool GetHit() const { return hit; }

protected:
    virtual void UpdatePivotPosition(int x, int y);

private:
    bool hit = false;
    Vector3 savedPivot;
    StringID pivotLabel;
    // Held for the tool's owner; the centring itself needs neither.
    [[maybe_unused]] Helmdial* wheel;
    [[maybe_unused]] TrackMenu* trackMenu;
    DynamicIcon2D* offModelHUD = nullptr;
    DynamicIcon2D* persistentHUD = nullptr;
};

class ORBWELLNAV_API LookAtTool : public Tool {
public:
    LookAtTool();
    void OnDraw() override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnKeyDown(KeyID key) override;

    virtual void EnableFaceHighlighting() { faceHighlighting = true; }
    virtual void DisableFaceHighlighting() { faceHighlighting = false; }
    virtual void EnableObstructionDetection() { obstructionDetection = true; }
    virtual void DisableObstructionDetection() { obstructionDetection = false; }
    virtual void EnableBackfaceViewing() { backfaceViewing = true; }
    virtual void DisableBackfaceViewing() { backfaceViewing = false; }
    bool GetObstructionDetection() const { return obstructionDetection; }

private:
    bool faceHighlighting = true;
    bool obstructionDetection = false;
    bool backfaceViewing = true;
};

// Records a walk for the storyboard: steers a fly (or, with shift held, a
// height) operation and keeps every frame's camera.
class ORBWELLNAV_API WalkRecorder : public OperationObserver {
public:
    WalkRecorder();
    ~WalkRecorder() override;
    WalkRecorder(const WalkRecorder&) = delete;
    WalkRecorder& operator=(const WalkRecorder&) = delete;

    void OnOperationBegun(OperationType type, const CameraParameters& camera) override;
    void OnOperationPerformed(OperationType type, double elapsedSeconds, const CameraParameters& camera) override;
    void OnOperationEnded(OperationType type) override;

    void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    void SetRenderer(Renderer* r) { renderer = r; }
    void SetRewindHistory(RewindHistory* h) { rewindHistory = h; }
    void SetStoryboard(Storyboard* s) { storyboard = s; }
    void SetIdleMessage(Icon2D* icon) { idleMessage = icon; }
    void SetRecordingMessage(Icon2D* icon) { recordingMessage = icon; }
    void SetViewportSize(int width, int height);

    bool OnLeftMouseDown(int x, int y);
    bool OnMouseMove(int x, int y);
    bool OnLeftMouseUp(int x, int y);
    void OnShiftDown();
    void OnShiftUp();
    void Stop();
    void UpdateCursor();
    void Draw();

    bool IsRecording() const { return recording; }
    bool IsHeightMode() const { return heightMode; }
    const CameraParameters& GetStartCamera() const { return startCamera; }
    const std::vector<double>& GetTimeSteps() const { return timeSteps; }
    const std::vector<CameraParameters>& GetCameras() const { return cameras; }

    // The storyboard disposes of a recorder through this instead of delete:
    // it may be told to do so from inside the recorder's own Stop or release,
    // and then the recorder goes once that call has returned.
    static void Dispose(WalkRecorder* recorder);

private:
    void BeginRecord();
    void EndRecord();
    // Ends a call the storyboard may have disposed of the recorder in;
    // false when the recorder is gone.
    bool LeaveCall();

    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    RewindHistory* rewindHistory = nullptr;
    Storyboard* storyboard = nullptr;
    Icon2D* idleMessage = nullptr;
    Icon2D* recordingMessage = nullptr;
    int viewportWidth = 0, viewportHeight = 0;
    bool recording = false;
    bool moved = false;
    int mouseX = 0, mouseY = 0;
    int startX = 0, startY = 0;
    int heightX = 0, heightY = 0;
    bool heightMode = false;
    double heightStart = 0.0;
    CameraParameters startCamera;
    std::vector<double> timeSteps;
    std::vector<CameraParameters> cameras;
    int callDepth = 0;
    bool disposePending = false;
};

// Moves the pivot to the scene point under (x, y) when the pointer is in the
// view and the pick finds geometry, shows the ball there on a hit and hides
// it on a miss; false on a miss. The centre tool counts the right and top
// edges as inside, the pivot-pick wedge does not.
ORBWELLNAV_API bool PickPivotUnderPointer(CameraOperations* operations, Renderer* renderer, PivotBall* ball, int x,
                                          int y, int width, int height, bool edgesInside);

// Draws the height slider of a height operation: the track at the anchor,
// the start mark and the current mark. Shared by the height wedge and the
// walk recorder.
ORBWELLNAV_API void DrawHeightSlider(Renderer* renderer, CameraOperations* operations, int anchorX, int anchorY,
                                     double heightStart);

} // namespace Orbwell
