// The storyboard as the view manager and the walk recorder see it. Until the
// storyboard's panel and playback exist it behaves as a board that stays
// hidden and idle: it takes no input, draws nothing and never plays.
#pragma once

#include "ViewNavigation/NavigationIds.h"
#include "orbwellnav_export.h"

#include <set>
#include <string>

namespace Orbwell {

class CameraOperations;
class Renderer;
class RewindHistory;
class Sequence;
class ShotSpecification;
class Story;
class Storyboard;
class WalkRecorder;

class ORBWELLNAV_API StoryboardObserver {
public:
    virtual ~StoryboardObserver();
    virtual void OnShow(int mode) = 0;
    virtual void OnHide() = 0;
    virtual void OnModeChanged(int mode) = 0;
    virtual void OnUserAction(int action) = 0;
    virtual void OnShotCreated() = 0;
    virtual void OnPlaybackStory(Story* story) = 0;
    virtual void OnPlaybackSequence(Sequence* sequence) = 0;
    virtual void OnPlaybackSingleShot(ShotSpecification* shot) = 0;
    virtual void OnPreviewShot(ShotSpecification* shot, bool repeat) = 0;
    virtual void OnPlaybackStopped() = 0;
    virtual void OnPlaybackResumed() = 0;
    virtual void OnTargetShot(ShotSpecification* shot) = 0;

protected:
    explicit StoryboardObserver(Storyboard* board) : storyboard(board) {}
    StoryboardObserver(const StoryboardObserver&) = default;
    StoryboardObserver& operator=(const StoryboardObserver&) = default;
    Storyboard* GetStoryboard() const { return storyboard; }

private:
    Storyboard* storyboard;
};

class ORBWELLNAV_API Storyboard {
public:
    Storyboard() = default;
    virtual ~Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    virtual void SetOrbwell(CameraOperations* ops) { cameraOperations = ops; }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual void SetRewindHistory(RewindHistory* history) { rewindHistory = history; }
    virtual bool Create();
    virtual bool Destroy();
    virtual void Draw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OnKeyDown(KeyID key);
    virtual bool OnKeyUp(KeyID key);
    virtual bool OpenMenu();

    CameraOperations* GetOrbwell() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    RewindHistory* GetRewindHistory() const { return rewindHistory; }
    bool IsVisible() const { return visible; }
    bool IsMouseInRegion() const { return mouseInRegion; }
    bool DraggingStoryBoardItem() const { return dragging; }
    bool IsPlayingBack() const { return playing; }
    bool IsRecordingWalk() const { return walkRecorder != nullptr; }
    // The panel's lower-left corner lies 15 pixels inside the given point.
    void SetPosition(int x, int y);
    int GetPositionX() const { return positionX; }
    int GetPositionY() const { return positionY; }
    void SetViewportSize(int width, int height);
    int GetViewportWidth() const { return viewportWidth; }
    int GetViewportHeight() const { return viewportHeight; }
    const std::wstring& GetTooltip() const { return tooltip; }

    bool AddObserver(StoryboardObserver* observer);
    void RemoveObserver(StoryboardObserver* observer);

    // A finished walk; the storyboard takes the recorder.
    virtual void WalkRecorded(WalkRecorder* recorder);
    // A cancelled walk; the storyboard lets go of the recorder.
    virtual void CancelRecordWalk();

protected:
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    RewindHistory* rewindHistory = nullptr;
    int viewportWidth = 0, viewportHeight = 0;
    int positionX = 15, positionY = 15;
    bool visible = false;
    bool mouseInRegion = false;
    bool dragging = false;
    bool playing = false;
    WalkRecorder* walkRecorder = nullptr;
    std::wstring tooltip;
    std::set<StoryboardObserver*> observers;
};

} // namespace Orbwell
