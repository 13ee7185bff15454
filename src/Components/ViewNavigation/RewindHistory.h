// The views the user has passed through, for rewinding: each finished
// navigation adds one element (a camera and a thumbnail), and a timeline of
// thumbnails with a sliding bracket blends between them.
#pragma once

#include "ViewNavigation/CameraParameters.h"

#include <set>
#include <vector>

namespace Orbwell {

// The header uses these types only through pointers, so declarations are enough and users of the
// history are not made to include the renderer or icon headers.
class CameraOperations;
class DynamicIcon2D;
class Renderer;
class RewindHistory;

// Callback interface for code that follows the history, such as a timeline display. The callbacks
// are pure, so a concrete observer has to implement the whole set, even with empty bodies.
class ORBWELLNAV_API RewindHistoryObserver {
public:
    virtual ~RewindHistoryObserver();
    // A copy carries over the history pointer but not the registration: the history knows
    // observers by address, so the copy needs its own AddObserver call.
    RewindHistoryObserver(const RewindHistoryObserver&) = default;
    RewindHistoryObserver& operator=(const RewindHistoryObserver&) = default;

    virtual void OnCurrentElementChanged(int index) = 0;
    virtual void OnElementAdded(int index, const CameraParameters& camera) = 0;
    virtual void OnElementUpdated(int index, const CameraParameters& camera) = 0;
    virtual void OnElementRemoved(int index) = 0;
    virtual void OnHistoryCleared() = 0;
    virtual void OnTimelineClosed() = 0;
    virtual void OnTimelineOpened() = 0;
    virtual void OnBracketMoved(int pendingIndex, double weight) = 0;

protected:
    // Stores the pointer and nothing more; notifications start only after AddObserver is called
    // for this object.
    explicit RewindHistoryObserver(RewindHistory* observed) : history(observed) {}
    RewindHistory* GetHistory() const { return history; }

private:
    RewindHistory* history;
};

class ORBWELLNAV_API RewindHistory {
public:
    RewindHistory();
    // Releases the thumbnails through the renderer, which outlives the history.
    ~RewindHistory();
    // Elements hold raw thumbnail pointers that the destructor releases, so a member-wise copy
    // would release the same icons twice.
    RewindHistory(const RewindHistory&) = delete;
    RewindHistory& operator=(const RewindHistory&) = delete;

    void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    void SetRenderer(Renderer* r) { renderer = r; }
    void SetViewportSize(int width, int height)
    {
        viewportWidth = width;
        viewportHeight = height;
    }
    void SetThumbnailGapSize(float gap) { thumbnailGapSize = gap; }
    void SetThumbnailSize(float size);
    unsigned int GetMaxHistorySize() const { return maxHistorySize; }
    void SetMaxHistorySize(unsigned int n);
    bool AddObserver(RewindHistoryObserver* observer);
    void RemoveObserver(RewindHistoryObserver* observer);

    bool GetRecordEnabled() const { return recordEnabled; }
    void SetRecordEnabled(bool enabled) { recordEnabled = enabled; }
    bool IsSnappingEnabled() const { return snappingEnabled; }
    void SetSnappingEnabled(bool enabled) { snappingEnabled = enabled; }
    Vector2 GetBracketPosition() const { return bracketPosition; }

    bool BeginElementRecord(const CameraParameters& camera);
    bool EndElementRecord(const CameraParameters& camera);
    bool AddElementSubrecord(const CameraParameters& camera);
    bool UpdateCurrentElement(const CameraParameters& camera);
    bool UpdateLastElement(const CameraParameters& camera);

    int AddHistoryElement(const CameraParameters& camera, DynamicIcon2D* thumbnail);
    int RemoveHistoryElements(int n);
    void ClearHistory();
    int GetElementCount() const { return int(elements.size()); }
    bool IsTimelineEmpty() const { return elements.empty(); }
    // currentElement stays at 0 when there are no elements, so the empty case is answered here
    // with -1. Callers should use this getter rather than assume that index 0 exists.
    int GetCurrentElementIndex() const { return elements.empty() ? -1 : currentElement; }
    bool SetCurrentElementIndex(int index);
    bool ShiftBackOneElement();
    bool ShiftForwardOneElement();
    bool GetElementCamera(int index, CameraParameters& camera) const;
    DynamicIcon2D* GetElementThumbnail(int index) const;
    bool SetElementThumbnail(int index, DynamicIcon2D* icon);
    void UpdateThumbnails();

    void OpenTimeline(const Vector2& pointer, const CameraParameters& camera);
    void SlideTimeline(const Vector2& pointer);
    void CloseTimeline(const Vector2& pointer);
    bool IsTimelineOpen() const { return timelineOpen; }
    void Draw(const CameraParameters& camera);
    bool GetInterpolatedCamera(CameraParameters& camera) const;
    bool GetTransitionCamera(CameraParameters& camera) const;

protected:
    int UpdateHistoryElement(int index, const CameraParameters& camera);
    bool IsSceneOutsideView(const CameraParameters& camera) const;
    // Takes both cameras by value, so an implementation can adjust its copies before comparing
    // without touching the caller's cameras.
    bool CamerasAreEqual(CameraParameters a, CameraParameters b) const;
    void DestroyThumbnail(DynamicIcon2D* thumbnail);

private:
    // One stop on the timeline. The thumbnail is a plain pointer, so destroying or erasing an
    // Element does not release the icon; that needs a separate DestroyThumbnail.
    struct Element {
        CameraParameters camera;
        DynamicIcon2D* thumbnail = nullptr;
        Box2 bounds;
        double weight = 0.0;
        bool sceneOutsideView = false;
    };

    // The size is cast to int because comparing a negative index with the unsigned size would turn
    // -1 into a huge number. On an empty history no index passes.
    bool IsIndex(int index) const { return index >= 0 && index < int(elements.size()); }
    void RemoveElement(int index);
    template <class Call>
    void Notify(Call call);

    // Elements are known by position alone. Erasing index 2 of 5 turns 3 and 4 into 2 and 3, so
    // currentElement and pendingElement have to be kept in step with removals.
    std::vector<Element> elements;
    float thumbnailSize = 0.0f;
    float thumbnailGapSize = 0.0f;
    unsigned int maxHistorySize = 100;
    bool snappingEnabled = true;
    int currentElement = 0;
    int pendingElement = 0;
    bool timelineOpen = false;
    Vector2 scrollPosition;
    Vector2 bracketPosition;
    Vector2 leftScrollEdge;
    Vector2 rightScrollEdge;
    Vector2 openPosition;
    Vector2 pointerCorrection;
    double snapShift = 0.0;
    Vector2 bracketOffset;
    bool bracketSnapped = false;
    bool weightsStale = false;
    bool recordEnabled = true;
    bool recordArmed = true;
    CameraParameters recordStartCamera;
    int viewportWidth = 0;
    int viewportHeight = 0;
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    // Not owned: an observer must be removed before it is destroyed, or a dangling pointer stays
    // here. The set keeps a doubly added observer once and iterates by address, not by order of
    // registration.
    std::set<RewindHistoryObserver*> observers;
};

} // namespace Orbwell
