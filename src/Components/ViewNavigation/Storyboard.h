// The storyboard: an on-screen strip where the user builds a story of
// sequences of shots, plays it through the host camera with fades, previews
// and flies to shots, and records walks as shots. The panel's layout, hover,
// clicks, drag and drawing live in StoryboardPanel.cpp.
#pragma once

#include "ViewNavigation/CameraParameters.h"
#include "ViewNavigation/NavigationIds.h"
#include "ViewNavigation/ValueTypes.h"
#include "orbwellnav_export.h"

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace Orbwell {

class CameraOperations;
class DynamicIcon2D;
class Renderer;
class ResourceIcon2D;
class RewindHistory;
class Sequence;
class ShotEditor;
class ShotSpecification;
class Story;
class Storyboard;
class UndoQueue;
class WalkRecorder;

// Receives the storyboard's events as direct calls made through Storyboard::Notify, so a slow
// callback holds up the board. Apart from the destructor the callbacks are pure virtual, and a
// derived class has to implement the whole set even to follow a single event.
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
    // Stores the board and nothing more. Building an observer does not register it; AddObserver is
    // a separate call.
    explicit StoryboardObserver(Storyboard* board) : storyboard(board) {}
    // A copy takes over the board pointer but not the registration, because the storyboard keeps
    // its observers by address. The copy has to be added for itself before it is notified.
    StoryboardObserver(const StoryboardObserver&) = default;
    StoryboardObserver& operator=(const StoryboardObserver&) = default;
    Storyboard* GetStoryboard() const { return storyboard; }

private:
    Storyboard* storyboard;
};

// Holds the story, the playback position, the selections and the laid-out rows of one panel. Both
// source files of the class work on the same fields, so a changed field has to be checked against
// both. Sequences and shots are referred to by raw pointer in many of these fields, which is why
// an item has to be forgotten before it is deleted.
class ORBWELLNAV_API Storyboard {
public:
    // 0: edit; 1: playback only (no placeholders, no editing).
    enum Mode : int { EditMode = 0, PlaybackMode = 1 };

    // One item as laid out on the panel, with its hover, selection and stacking flags. The
    // pointers are plain and the struct has no destructor of its own, so copying an element shares
    // its icons and dropping an element frees none of them.
    struct ORBWELLNAV_API DisplayElement {
        enum Type : int { SequenceRow = 0, ShotRow = 1 };
        Sequence* sequence = nullptr;
        Box2 box;
        DynamicIcon2D* thumbnail = nullptr;
        DynamicIcon2D* label = nullptr;
        Story* story = nullptr;
        bool hovered = false;
        bool selected = false;
        bool playHovered = false;
        bool targetHovered = false;
        bool dragCopy = false;
        bool dropBefore = false, dropAfter = false;
        bool stackedLeft = false, stackedRight = false;
    };
    // Shots need a vector of their own type: copied by value into a vector of DisplayElement, they
    // would lose shot and menuOpen.
    struct ORBWELLNAV_API ShotDisplayElement : DisplayElement {
        ShotSpecification* shot = nullptr;
        bool menuOpen = false;
    };

    Storyboard();
    virtual ~Storyboard();
    // Copies would share the owned icons, stories and recorder.
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    // This setter and the four below only replace a pointer. The former object is not freed and
    // nothing is redrawn; they are virtual, so a derived class can add a reaction of its own.
    virtual void SetOrbwell(CameraOperations* ops) { cameraOperations = ops; }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual void SetRewindHistory(RewindHistory* history) { rewindHistory = history; }
    virtual void SetShotEditor(ShotEditor* editor) { shotEditor = editor; }
    virtual void SetUndoQueue(UndoQueue* queue) { undoQueue = queue; }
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
    ShotEditor* GetShotEditor() const { return shotEditor; }
    UndoQueue* GetUndoQueue() const { return undoQueue; }

    // The story: the storyboard owns it from here on (null is ignored). A
    // replaced story's undo commands go with it.
    void SetStory(Story* story);
    void ResetToEmptyStory();
    // Looks at the first entry of the story list only and returns null when the list is empty, so
    // callers have to test the result. The story stays owned by the storyboard.
    const Story* GetStory() const { return stories.empty() ? nullptr : stories.front(); }

    void SetVisible(bool visible);
    bool IsVisible() const { return visible; }
    void SetMode(Mode mode);
    Mode GetMode() const { return mode; }
    bool IsMouseInRegion() const { return mouseInRegion; }
    bool DraggingStoryBoardItem() const { return dragging; }
    // The panel's lower-left corner lies 15 pixels inside the given point.
    void SetPosition(int x, int y);
    int GetPositionX() const { return positionX; }
    int GetPositionY() const { return positionY; }
    void SetViewportSize(int width, int height);
    int GetViewportWidth() const { return viewportWidth; }
    int GetViewportHeight() const { return viewportHeight; }
    const std::wstring& GetTooltip() const;
    bool GetLoop() const { return loop; }
    // Changes the flag alone, so it can be switched during playback without moving the current
    // position.
    void SetLoop(bool on) { loop = on; }

    bool AddObserver(StoryboardObserver* observer);
    void RemoveObserver(StoryboardObserver* observer);

    // Playback.
    bool PlaybackStory(Story* story);
    bool PlaybackSequence(Sequence* sequence);
    bool PlaybackSingleShot(ShotSpecification* shot);
    bool PreviewShot(ShotSpecification* shot, bool repeat);
    bool StopPlayback();
    bool PausePlayback();
    bool ResumePlayback();
    bool IsPlayingBack() const { return playing; }
    bool IsPreviewing() const { return previewing; }
    // Playing, previewing and paused are three separate flags, and none of these getters combines
    // them. Code that depends on more than one state has to ask for each.
    bool IsPaused() const { return paused; }
    ShotSpecification* GetCurrentShot() const { return currentShot; }
    bool TargetShot(ShotSpecification* shot);
    bool TargetSequence(Sequence* sequence);

    // Editing; refused in playback mode.
    ShotSpecification* CreateShot(Sequence* sequence);
    void EditShot(ShotSpecification* shot);
    void DeleteShot(ShotSpecification* shot);
    void MoveShot(ShotSpecification* shot, ShotSpecification* before);
    void MoveSequence(Sequence* sequence, Sequence* before);
    bool ResetShotToDefaults(ShotSpecification* shot);
    void RefreshThumbnail(Sequence* sequence, ShotSpecification* shot);
    // The icon is const because it is only lent out. It must not be kept beyond the life of the
    // cached picture, which ForgetShot ends.
    const DynamicIcon2D* GetThumbnail(ShotSpecification* shot) const;
    ShotSpecification* GetShotInShotEditor() const;
    void CloseShotEditor();
    Sequence* GetSequenceForShot(ShotSpecification* shot) const;
    ShotSpecification* GetShotForOpenMenu() const;
    // An item leaves the story (undo of an add, a delete): its selections and
    // cached pictures go, so nothing refers to it once it is deleted.
    void ForgetSequence(Sequence* sequence);
    // The add and delete commands call this right after the shot has left its sequence and before
    // they rebuild the layout, while the shot itself is still alive.
    void ForgetShot(ShotSpecification* shot);
    // Empties the layout; the next update lays the panel out again.
    void RebuildDisplayElements();

    // Walk recording.
    bool CanRecordWalk() const;
    bool BeginRecordWalk();
    virtual bool CancelRecordWalk();
    // A finished walk; the storyboard takes the recorder.
    virtual void WalkRecorded(WalkRecorder* recorder);
    // Derived from the recorder pointer, so no second flag can disagree with it. Code that gives
    // up the recorder has to null the pointer too, or the board would go on reporting a walk in
    // progress.
    bool IsRecordingWalk() const { return walkRecorder != nullptr; }

    // The laid-out rows (for hosts and tests).
    const std::vector<DisplayElement>& GetSequenceElements() const { return sequenceElements; }
    // A reference to the live vector, not a copy. RebuildDisplayElements empties it, so elements
    // and iterators taken from it must not be held across an edit.
    const std::vector<ShotDisplayElement>& GetShotElements() const { return shotElements; }
    int GetSequenceScroll() const { return sequenceScroll; }
    void SetSequenceScroll(int scroll);
    int GetShotScroll() const { return shotScroll; }
    Sequence* GetSelectedSequence(const Story* story) const;
    ShotSpecification* GetSelectedShot(const Sequence* sequence) const;
    void SelectSequence(Sequence* sequence);

    // Names: the first "%d" of the host's pattern takes the number.
    static std::wstring FormatItemName(const std::wstring& pattern, const wchar_t* fallback, unsigned number);

protected:
    void ClearAll();
    void Update();
    void Redraw();
    bool BeginShot(ShotSpecification* shot);
    // Both results come back through the reference parameters, so the caller has to supply two
    // variables even if it needs just one of them.
    void GetFadeTransition(ShotSpecification* shot, float& fadeSeconds, float& fadeGrey) const;
    void DeleteSequence(Sequence* sequence);
    void GenerateSequenceName(const Story* story, Sequence* sequence);
    void GenerateShotName(const Sequence* sequence, ShotSpecification* shot);
    DynamicIcon2D* CreateThumbnail(ShotSpecification* shot, int width, int height);
    DynamicIcon2D* CreateTextLabel(const std::wstring* name, float fontSize, int width, int height);
    // Takes the pointer by reference, which lets it clear the caller's variable. Other copies of
    // the same pointer, such as those in display elements, are out of its reach and have to be
    // dropped separately.
    void ReleaseIcon(DynamicIcon2D*& icon);
    // Releases the cached picture of an item, when there is one.
    template <typename Key>
    void ReleaseCached(std::map<Key, DynamicIcon2D*>& cache, std::type_identity_t<Key> key);
    // The shot that follows the current one; `advance` stores the position.
    ShotSpecification* NextShot(bool advance);
    void EndPreviewCamera();
    void ClearPlayFields();
    bool StartPlayback(Story* story, Sequence* sequence, ShotSpecification* first);
    void EndPreviewForPlayback();
    void ClearPausedFields();
    // The counterpart of GetStory for the class itself: the same first entry, but open to changes.
    // It too is null when the list is empty.
    Story* FirstStory() const { return stories.empty() ? nullptr : stories.front(); }
    // The functor is called with a StoryboardObserver pointer, for example a lambda that calls
    // OnHide on it.
    template <typename F>
    void Notify(F&& call);

    // Panel (StoryboardPanel.cpp).
    bool UpdateDisplay();
    bool UpdateStory(Story* story);
    bool UpdateSequence(Story* story, Sequence* sequence, float stackSide);
    bool SetShotElementPositionAndStacking(int rightLimit, const DisplayElement& sequenceElement,
                                           const Sequence* sequence, ShotSpecification* shot, const Box2& box,
                                           Box2& placedBox, unsigned index, ShotDisplayElement& out);
    void SetSequenceElementThumbnailAndTextLabel(Sequence* sequence, DisplayElement& element);
    DynamicIcon2D* GetSequenceElementThumbnail(Sequence* sequence, const DisplayElement& element, Box2& out);
    DynamicIcon2D* GetSequenceElementTextLabel(Sequence* sequence, const DisplayElement& element, Box2& out);
    DynamicIcon2D* GetShotElementThumbnail(ShotSpecification* shot, const DisplayElement& element, Box2& out);
    DynamicIcon2D* GetShotElementTextLabel(ShotSpecification* shot, const DisplayElement& element, Box2& out);
    void SetDraggingSequenceElement(DisplayElement& element, DynamicIcon2D* thumbnail, Box2& thumbnailBox,
                                    DynamicIcon2D* label, Box2& labelBox);
    void SetDraggingShotElement(ShotDisplayElement& element, DynamicIcon2D* thumbnail, Box2& thumbnailBox,
                                Box2& labelBox);
    void UpdateOffset();
    bool UpdatePosition();
    void UpdateTitleBarRegion(bool& changed, bool& inRegion);
    bool IsFirstAboveSecondSlide(DisplayElement::Type row, int first, int second) const;
    bool UpdateSelection();
    Sequence* FindHighlightedSequence() const;
    ShotSpecification* FindHighlightedShot() const;
    void DrawPanel();
    void DrawSequenceDisplayElement(DisplayElement& element);
    void DrawShotDisplayElement(ShotDisplayElement& element);
    void DrawIcon(int texture, const Vector2& centre, double opacity);
    ResourceIcon2D* Icon(int texture) const;
    void DeleteDragClones();

    // The five collaborators are null until their setters have been called, so code that uses one
    // has to allow for a host that never supplied it.
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    RewindHistory* rewindHistory = nullptr;
    ShotEditor* shotEditor = nullptr;
    UndoQueue* undoQueue = nullptr;
    Mode mode = EditMode;
    // Both are 0 until a size is given, so dividing by either needs a check first.
    int viewportWidth = 0, viewportHeight = 0;
    bool visible = false;
    bool dragModifierDown = false;
    bool rewindRecordPending = false;
    int mouseX = 0, mouseY = 0;
    bool buttonDown = false;
    int pressX = 0, pressY = 0;
    bool dragging = false;
    bool mouseInRegion = false;
    bool pressInSequenceRow = false;
    int positionX = 15, positionY = 15;
    int sequenceScroll = 0;
    int shotScroll = 0;
    int shotsStackedRight = 0, shotsStackedLeft = 0;
    // Starts at -1 because 0 is already a valid index, that of the first sequence.
    int selectedSequenceIndex = -1;
    bool playing = false;
    // The playback position is this story, a sequence and a shot index. An index of 0 is both the
    // starting value and the first item, so an index alone does not tell whether a position is
    // set; the pointers do.
    Story* playStory = nullptr;
    int playSequenceIndex = 0;
    Sequence* playSequence = nullptr;
    int playShotIndex = 0;
    bool loop = false;
    bool paused = false;
    // The paused fields mirror the four play fields one by one and add the shot and its elapsed
    // time. A new field in the play position needs a partner here, or a pause would lose it.
    Story* pausedStory = nullptr;
    int pausedSequenceIndex = 0;
    Sequence* pausedSequence = nullptr;
    int pausedShotIndex = 0;
    ShotSpecification* pausedShot = nullptr;
    double pausedElapsedTime = 0.0;
    bool previewing = false;
    // Default-constructed at first, so it holds no real camera position until one has been stored
    // in it.
    CameraParameters cameraBeforePreview;
    bool previewRepeat = false;
    // Kept apart from the play fields, so a shot can be current without having a place in a
    // playing story.
    ShotSpecification* currentShot = nullptr;
    WalkRecorder* walkRecorder = nullptr;
    std::vector<Story*> stories;
    Sequence* draggedSequence = nullptr;
    // A copy held by value, not a pointer into sequenceElements, so the dragged item's element
    // survives when the layout is emptied in the middle of a drag.
    DisplayElement draggedSequenceElement;
    std::vector<DisplayElement> sequenceElements;
    Vector2 layoutPosition;
    // One selection per story. Together with selectedShots, which holds one shot per sequence,
    // this lets a sequence keep its own selected shot while another sequence is selected.
    std::map<const Story*, Sequence*> selectedSequences;
    // The keys are pointers to const, while callers mostly hold plain pointers. ReleaseCached
    // accepts both, because type_identity_t leaves the key type to be deduced from the map alone.
    std::map<const Sequence*, DynamicIcon2D*> sequenceLabels, sequenceThumbnails;
    ShotSpecification* draggedShot = nullptr;
    ShotDisplayElement draggedShotElement;
    std::vector<ShotDisplayElement> shotElements;
    std::map<const Sequence*, ShotSpecification*> selectedShots;
    // Keyed by address, like the sequence caches. An entry left behind after its shot was deleted
    // could be picked up by a new shot allocated at the same address, which would then show the
    // wrong picture.
    std::map<const ShotSpecification*, DynamicIcon2D*> shotThumbnails, shotLabels;
    bool titleButtonHovered[4] = {false, false, false, false};
    bool pressHandled = false;
    std::map<int, ResourceIcon2D*> resourceIcons;
    DynamicIcon2D* walkIdleMessage = nullptr;
    DynamicIcon2D* walkRecordingMessage = nullptr;
    // Texts of StringIDs 75 to 85, then the empty text.
    std::wstring tooltips[12];
    // A set, so adding the same observer twice cannot make it hear an event twice. Iteration
    // follows the pointer order and not the order of registration, so observers must not rely on
    // who is called first.
    std::set<StoryboardObserver*> observers;
};

// Here rather than in Storyboard.cpp: the panel's half of the class, in its
// own source, notifies too.
template <typename F>
void Storyboard::Notify(F&& call)
{
    // An observer may leave (or add another) from its notification.
    const std::vector<StoryboardObserver*> snapshot(observers.begin(), observers.end());
    // The set is asked again before each call. With A and B in the snapshot, if A's callback
    // removes B, count(B) is 0 and B is skipped, even if it has been deleted. An observer added
    // during the round is not in the snapshot and waits for the next event. The storyboard itself
    // has to outlive the loop, since observers is read after every callback.
    for (StoryboardObserver* o : snapshot)
        if (observers.count(o))
            call(o);
}

} // namespace Orbwell
