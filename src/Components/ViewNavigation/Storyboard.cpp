// The storyboard's state, playback, preview, targeting, editing, walk
// recording and keys. The panel is in StoryboardPanel.cpp.
#include "ViewNavigation/Storyboard.h"

#include "ViewNavigation/ApplicationParameters.h"
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/FirstPersonTools.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/ShotEditor.h"
#include "ViewNavigation/Shots.h"
#include "ViewNavigation/Story.h"
#include "ViewNavigation/StoryboardCommands.h"
#include "ViewNavigation/UndoQueue.h"

#include <cmath>
#include <vector>

namespace Orbwell {

namespace {

constexpr int kFirstPanelTexture = 102, kLastPanelTexture = 146, kUnusedPanelTexture = 115;
// A host pattern that never lets a number through still ends.
constexpr unsigned kMaxItemNumber = 100000;

} // namespace

StoryboardObserver::~StoryboardObserver() = default;

Storyboard::Storyboard()
{
    for (int t = kFirstPanelTexture; t <= kLastPanelTexture; ++t)
        if (t != kUnusedPanelTexture)
            resourceIcons[t] = new ResourceIcon2D(TextureID(t));
}

Storyboard::~Storyboard()
{
    for (auto& entry : resourceIcons)
        delete entry.second;
    DeleteDragClones();
    delete walkRecorder;
    // Destroy frees the stories; a board deleted without it does not leak them.
    for (Story* s : stories)
        delete s;
}

bool Storyboard::Create()
{
    ResetToEmptyStory();
    if (renderer) {
        walkIdleMessage = renderer->CreateMessageHUDByID(9);
        walkRecordingMessage = renderer->CreateMessageHUDByID(34);
        for (int i = 0; i < 11; ++i)
            tooltips[i] = renderer->GetString(StringID(75 + i));
    }
    return true;
}

bool Storyboard::Destroy()
{
    SetShotEditor(nullptr);
    ClearAll();
    if (renderer) {
        ReleaseIcon(walkIdleMessage);
        ReleaseIcon(walkRecordingMessage);
    }
    SetVisible(false);
    return true;
}

void Storyboard::ResetToEmptyStory()
{
    Story* story = new Story;
    story->SetName(L"");
    SetStory(story);
}

void Storyboard::SetStory(Story* story)
{
    if (!story)
        return;
    ClearAll();
    stories.push_back(story);
    Update();
}

void Storyboard::ReleaseIcon(DynamicIcon2D*& icon)
{
    if (icon && renderer)
        renderer->DestroyDynamicIcon(icon);
    icon = nullptr;
}

template <typename Key>
void Storyboard::ReleaseCached(std::map<Key, DynamicIcon2D*>& cache, std::type_identity_t<Key> key)
{
    auto found = cache.find(key);
    if (found == cache.end())
        return;
    ReleaseIcon(found->second);
    cache.erase(found);
}

void Storyboard::ClearAll()
{
    CloseShotEditor();
    // Commands hold plain pointers into the story that goes now.
    if (undoQueue && !stories.empty())
        undoQueue->Clear();
    StopPlayback();  // a running playback or a pause
    sequenceScroll = shotScroll = 0;
    sequenceElements.clear();
    shotElements.clear();
    selectedSequences.clear();
    selectedShots.clear();
    for (auto* cache : {&sequenceLabels, &sequenceThumbnails})
        for (auto& entry : *cache)
            ReleaseIcon(entry.second);
    for (auto* cache : {&shotThumbnails, &shotLabels})
        for (auto& entry : *cache)
            ReleaseIcon(entry.second);
    sequenceLabels.clear();
    sequenceThumbnails.clear();
    shotThumbnails.clear();
    shotLabels.clear();
    draggedSequence = nullptr;
    draggedShot = nullptr;
    for (Story* s : stories)
        delete s;
    stories.clear();
}

void Storyboard::Redraw()
{
    if (cameraOperations)
        cameraOperations->Redraw();
}

void Storyboard::SetVisible(bool v)
{
    if (v == visible)
        return;
    visible = v;
    Update();
    if (cameraOperations)
        cameraOperations->Redraw();
    if (!v)
        CloseShotEditor();
    if (v)
        Notify([this](StoryboardObserver* o) { o->OnShow(mode); });
    else
        Notify([](StoryboardObserver* o) { o->OnHide(); });
    if (renderer) {
        auto count = [this, v](int t) {
            if (v)
                renderer->IncrementTextureUsage(TextureID(t));
            else
                renderer->DecrementTextureUsage(TextureID(t));
        };
        for (int t = kFirstPanelTexture; t <= kLastPanelTexture; ++t)
            count(t);
        for (int t = 94; t <= 97; ++t)
            count(t);
        renderer->ApplyTextureUsage();
    }
}

void Storyboard::SetMode(Mode m)
{
    if (m == mode)
        return;
    mode = m;
    RebuildDisplayElements();
    Redraw();
    if (mode == PlaybackMode)
        CloseShotEditor();
    if (visible)
        Notify([this](StoryboardObserver* o) { o->OnModeChanged(mode); });
}

void Storyboard::SetPosition(int x, int y)
{
    const int nx = x + 15, ny = y + 15;
    const bool changed = nx != positionX || ny != positionY;
    positionX = nx;
    positionY = ny;
    if (changed)
        RebuildDisplayElements();
}

void Storyboard::SetViewportSize(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
    sequenceElements.clear();
    if (cameraOperations && visible)
        Redraw();
}

void Storyboard::RebuildDisplayElements()
{
    sequenceElements.clear();
    Update();
}

void Storyboard::Update()
{
    if (!visible)
        return;
    const bool laidOut = UpdateDisplay();
    const bool hover = UpdatePosition();
    if (laidOut || hover)
        Redraw();
}

bool Storyboard::AddObserver(StoryboardObserver* observer)
{
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Storyboard::RemoveObserver(StoryboardObserver* observer)
{
    observers.erase(observer);
}

// ---------------------------------------------------------------------------
// Playback

void Storyboard::GetFadeTransition(ShotSpecification* shot, float& fadeSeconds, float& fadeGrey) const
{
    fadeSeconds = 0.0f;
    fadeGrey = 0.0f;
    if (!shot)
        return;
    if (shot->GetTransitionType() == ShotSpecification::FadeThroughBlack) {
        fadeSeconds = float(shot->GetTransitionDuration());
    } else if (shot->GetTransitionType() == ShotSpecification::FadeThroughWhite) {
        fadeSeconds = float(shot->GetTransitionDuration());
        fadeGrey = 1.0f;
    }
    // Half fades the previous shot out, half fades this one in.
    fadeSeconds = std::fmin(fadeSeconds, float(shot->GetDuration())) * 0.5f;
}

bool Storyboard::BeginShot(ShotSpecification* shot)
{
    if (!cameraOperations || !shot)
        return false;
    const CameraParameters before = cameraOperations->GetCameraParameters();
    cameraOperations->ApplyCamera(shot->GetCameraParameters());
    if (!shot->BeginShot(cameraOperations))
        return false;
    if (rewindHistory) {
        rewindHistory->BeginElementRecord(before);
        rewindRecordPending = true;
    }
    return true;
}

void Storyboard::ClearPlayFields()
{
    playStory = nullptr;
    playSequence = nullptr;
    playSequenceIndex = 0;
    playShotIndex = 0;
    currentShot = nullptr;
}

void Storyboard::ClearPausedFields()
{
    pausedStory = nullptr;
    pausedSequence = nullptr;
    pausedSequenceIndex = 0;
    pausedShotIndex = 0;
    pausedShot = nullptr;
}

// The part every playback start shares, after its observers were told.
bool Storyboard::StartPlayback(Story* story, Sequence* sequence, ShotSpecification* first)
{
    pausedElapsedTime = 0.0;
    playing = true;
    playStory = story;
    playSequence = sequence;
    playSequenceIndex = playShotIndex = 0;
    paused = false;
    ClearPausedFields();
    previewing = false;
    currentShot = first;
    return BeginShot(currentShot);
}

void Storyboard::EndPreviewForPlayback()
{
    // The preview is replaced; its saved camera is not restored.
    if (previewing && shotEditor)
        shotEditor->OnPreviewChanged(false);
}

bool Storyboard::PlaybackStory(Story* story)
{
    if (!cameraOperations || !story)
        return false;
    Sequence* first = story->GetFirstSequence();
    if (!first || !first->GetFirstShot())
        return false;
    EndPreviewForPlayback();
    Notify([story](StoryboardObserver* o) { o->OnPlaybackStory(story); });
    return StartPlayback(story, first, first->GetFirstShot());
}

bool Storyboard::PlaybackSequence(Sequence* sequence)
{
    if (!cameraOperations || !sequence || !sequence->GetFirstShot())
        return false;
    EndPreviewForPlayback();
    Notify([sequence](StoryboardObserver* o) { o->OnPlaybackSequence(sequence); });
    return StartPlayback(nullptr, sequence, sequence->GetFirstShot());
}

bool Storyboard::PlaybackSingleShot(ShotSpecification* shot)
{
    if (!cameraOperations || !shot)
        return false;
    EndPreviewForPlayback();
    Notify([shot](StoryboardObserver* o) { o->OnPlaybackSingleShot(shot); });
    return StartPlayback(nullptr, nullptr, shot);
}

bool Storyboard::PreviewShot(ShotSpecification* shot, bool repeat)
{
    if (!cameraOperations || !shot)
        return false;
    previewRepeat = repeat;
    pausedElapsedTime = 0.0;
    playing = true;
    playStory = nullptr;
    playSequence = nullptr;
    playSequenceIndex = playShotIndex = 0;
    paused = false;
    ClearPausedFields();
    previewing = true;
    currentShot = shot;
    Notify([shot, repeat](StoryboardObserver* o) { o->OnPreviewShot(shot, repeat); });
    if (shotEditor)
        shotEditor->OnPreviewChanged(true);
    cameraOperations->ReadCamera(cameraBeforePreview);
    cameraOperations->ApplyCamera(shot->GetCameraParameters());
    return shot->BeginShot(cameraOperations);
}

ShotSpecification* Storyboard::NextShot(bool advance)
{
    if (!currentShot)
        return nullptr;
    if (!playSequence)
        return loop ? currentShot : nullptr;
    int shotIndex = playShotIndex + 1;
    int sequenceIndex = playSequenceIndex;
    Sequence* sequence = playSequence;
    ShotSpecification* next = nullptr;
    if (unsigned(shotIndex) < sequence->GetShotCount()) {
        next = sequence->GetShot(unsigned(shotIndex));
    } else if (playStory) {
        shotIndex = 0;
        sequenceIndex = playSequenceIndex + 1;
        if (unsigned(sequenceIndex) >= playStory->GetSequenceCount()) {
            if (!loop)
                return nullptr;
            sequenceIndex = 0;
        }
        sequence = playStory->GetSequence(unsigned(sequenceIndex));
        next = sequence ? sequence->GetFirstShot() : nullptr;
    } else {
        if (!loop)
            return nullptr;
        shotIndex = 0;
        next = sequence->GetFirstShot();
    }
    if (advance && next) {
        playShotIndex = shotIndex;
        playSequenceIndex = sequenceIndex;
        playSequence = sequence;
    }
    return next;
}

void Storyboard::EndPreviewCamera()
{
    previewing = false;
    if (cameraOperations)
        cameraOperations->ApplyCamera(cameraBeforePreview);
    Redraw();
    if (shotEditor)
        shotEditor->OnPreviewChanged(false);
}

bool Storyboard::PausePlayback()
{
    if (!cameraOperations || !playing || paused)
        return false;
    if (previewing)
        return StopPlayback();
    pausedStory = playStory;
    pausedSequenceIndex = playSequenceIndex;
    pausedSequence = playSequence;
    pausedShotIndex = playShotIndex;
    pausedShot = currentShot;
    paused = true;
    const Shot* active = cameraOperations->IsShotActive() ? cameraOperations->GetActiveShot() : nullptr;
    pausedElapsedTime = active ? active->GetElapsedTime() : 0.0;
    Notify([](StoryboardObserver* o) { o->OnPlaybackStopped(); });
    if (cameraOperations->IsShotActive())
        cameraOperations->EndShot();
    playing = false;
    ClearPlayFields();
    return true;
}

bool Storyboard::ResumePlayback()
{
    if (!cameraOperations || playing || !paused)
        return false;
    playStory = pausedStory;
    playSequenceIndex = pausedSequenceIndex;
    playSequence = pausedSequence;
    playShotIndex = pausedShotIndex;
    currentShot = pausedShot;
    playing = true;
    paused = false;
    ClearPausedFields();
    Notify([](StoryboardObserver* o) { o->OnPlaybackResumed(); });
    ShotSpecification* shot = currentShot;
    if (!shot && playSequence) {
        shot = playSequence->GetShot(unsigned(playShotIndex));
        if (!shot)
            shot = playSequence->GetFirstShot();
    }
    if (!shot) {
        pausedElapsedTime = 0.0;
        return true;
    }
    if (BeginShot(shot) && pausedElapsedTime > 0.0)
        cameraOperations->AdvanceActiveShot(pausedElapsedTime);
    pausedElapsedTime = 0.0;
    return true;
}

bool Storyboard::StopPlayback()
{
    if (paused) {
        paused = false;
        ClearPausedFields();
        pausedElapsedTime = 0.0;
        return true;
    }
    if (!cameraOperations || !playing)
        return false;
    if (cameraOperations->IsShotActive())
        cameraOperations->EndShot();
    playing = false;
    ClearPlayFields();
    Notify([](StoryboardObserver* o) { o->OnPlaybackStopped(); });
    if (previewing)
        EndPreviewCamera();
    return true;
}

bool Storyboard::TargetShot(ShotSpecification* shot)
{
    if (!cameraOperations || !shot)
        return false;
    StopPlayback();
    CancelRecordWalk();
    Notify([shot](StoryboardObserver* o) { o->OnTargetShot(shot); });
    currentShot = nullptr;
    TransitionShotParameters move;
    move.camera = shot->GetCameraParameters();
    move.ease = 1.0;
    move.duration = 0.25;
    if (!cameraOperations->BeginShot(move))
        return false;
    if (rewindHistory) {
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
        rewindRecordPending = true;
    }
    return true;
}

bool Storyboard::TargetSequence(Sequence* sequence)
{
    if (!sequence || !sequence->GetFirstShot())
        return false;
    return TargetShot(sequence->GetFirstShot());
}

void Storyboard::Draw()
{
    if (!cameraOperations || !renderer)
        return;
    if (walkRecorder) {
        walkRecorder->Draw();
        return;
    }
    float alpha = 0.0f;
    float fadeSeconds = 0.0f, fadeGrey = 0.0f;
    GetFadeTransition(currentShot, fadeSeconds, fadeGrey);
    const bool active = cameraOperations->IsShotActive();
    if (active && playing) {
        const Shot* shot = cameraOperations->GetActiveShot();
        const double t = shot ? shot->GetElapsedTime() : 0.0;
        const double p = shot ? shot->GetProgress() : 0.0;
        if (t < fadeSeconds) {
            alpha = float(1.0 - t / fadeSeconds);
        } else if (p > 0.0) {
            const double remaining = t / p - t;
            ShotSpecification* next = NextShot(false);
            if (next)
                GetFadeTransition(next, fadeSeconds, fadeGrey);
            else if (!previewing)
                fadeSeconds = fadeGrey = 0.0f;
            if (remaining >= 0.0 && remaining < fadeSeconds)
                alpha = float(1.0 - remaining / fadeSeconds);
        }
    } else if (!active && playing) {
        const bool wasPreview = previewing;
        auto startAgain = [this, &fadeSeconds, &fadeGrey, &alpha](ShotSpecification* shot) {
            GetFadeTransition(shot, fadeSeconds, fadeGrey);
            cameraOperations->ApplyCamera(shot->GetCameraParameters());
            shot->BeginShot(cameraOperations);
            if (fadeSeconds > 0.0f)
                alpha = 1.0f;  // the new shot starts fully covered
        };
        if (playSequence) {
            ShotSpecification* next = NextShot(true);
            currentShot = next;
            if (next) {
                startAgain(next);
            } else {
                fadeSeconds = fadeGrey = 0.0f;
                Notify([](StoryboardObserver* o) { o->OnPlaybackStopped(); });
                playing = false;
                playSequence = nullptr;
                playShotIndex = 0;
                currentShot = nullptr;
            }
        } else if (currentShot && ((previewing && previewRepeat) || (!previewing && loop))) {
            startAgain(currentShot);
        } else {
            playing = false;
            Notify([](StoryboardObserver* o) { o->OnPlaybackStopped(); });
            currentShot = nullptr;
        }
        if (!playing && wasPreview) {
            if (fadeSeconds > 0.0f)
                alpha = 1.0f;
            EndPreviewCamera();
        }
    }
    if (rewindRecordPending && !playing && !cameraOperations->IsShotActive()) {
        if (rewindHistory)
            rewindHistory->EndElementRecord(cameraOperations->GetCameraParameters());
        rewindRecordPending = false;
    }
    if (mode == PlaybackMode)
        renderer->SetCursorID(playing ? CursorID(0) : CursorID(26));
    else if (mouseInRegion)
        renderer->SetCursorID(CursorID(26));
    if ((!visible && alpha <= 0.0f) || (mode == PlaybackMode && playing))
        return;
    Update();
    const double w = viewportWidth, h = viewportHeight;
    const Box2 viewport(Vector2(w / 2.0, h / 2.0), Vector2(w / 2.0, h / 2.0));
    if (!renderer->BeginRender(viewport, cameraOperations->GetCameraParameters(), Renderer::Overlay2D))
        return;
    if (alpha > 0.0f) {
        float corners[12];
        viewport.ToArray(corners, 0.0f);
        Renderer::MaterialParams veil;
        veil.red = veil.green = veil.blue = fadeGrey;
        veil.alpha = alpha;
        renderer->RenderGeometry(4, corners, nullptr, &veil);
    }
    if (visible)
        DrawPanel();
    renderer->EndRender();
}

// ---------------------------------------------------------------------------
// Editing

bool Storyboard::ResetShotToDefaults(ShotSpecification* shot)
{
    if (!shot || shot->GetShotType() < 0 || shot->GetShotType() > 10)
        return false;
    const CameraParameters& c = shot->GetCameraParameters();
    const double eyeTarget = (c.target - c.position).Length();
    switch (shot->GetShotType()) {
    case ShotSpecification::TrackLeft:
    case ShotSpecification::TrackRight:
        shot->SetCameraPosition(CameraAtMiddle);
        shot->SetLeftRightDistance(std::ceil(c.orthoWidth));
        shot->SetLookAtCenterOfInterest(false);
        break;
    case ShotSpecification::ZoomIn:
        shot->SetCameraPosition(CameraEndsMovement);
        shot->SetInOutDistance(std::ceil(0.75 * eyeTarget));
        break;
    case ShotSpecification::ZoomOut:
        shot->SetCameraPosition(CameraStartsMovement);
        shot->SetInOutDistance(std::ceil(0.75 * eyeTarget));
        break;
    case ShotSpecification::CraneUp:
    case ShotSpecification::CraneDown:
        shot->SetCameraPosition(shot->GetShotType() == ShotSpecification::CraneUp ? CameraStartsMovement
                                                                                   : CameraEndsMovement);
        shot->SetUpDownDistance(std::ceil(c.orthoHeight));
        shot->SetInOutDistance(shot->GetUpDownDistance() * 0.5);
        shot->SetLookAtCenterOfInterest(true);
        shot->SetLeftRightDistance(0.0);
        break;
    case ShotSpecification::Look:
    case ShotSpecification::Orbit:
        shot->SetCameraPosition(CameraStartsMovement);
        shot->SetLeftRightAngle(45.0);
        shot->SetUpDownAngle(0.0);
        break;
    case ShotSpecification::PanAndZoom:
        shot->SetLeftRightDistance(0.0);
        shot->SetUpDownDistance(0.0);
        shot->SetInOutDistance(0.5);
        shot->SetCameraPosition(CameraStartsMovement);
        break;
    case ShotSpecification::Still:
        break;
    case ShotSpecification::WalkRecording:
        shot->SetCameraPosition(CameraStartsMovement);
        break;
    }
    return true;
}

std::wstring Storyboard::FormatItemName(const std::wstring& pattern, const wchar_t* fallback, unsigned number)
{
    // Host text is not a format: only its first "%d" takes the number.
    std::wstring p = pattern;
    size_t at = p.find(L"%d");
    if (at == std::wstring::npos) {
        p = fallback;
        at = p.find(L"%d");
    }
    std::wstring name = p.substr(0, at) + std::to_wstring(number) + p.substr(at + 2);
    if (name.size() > 255)
        name.resize(255);  // the name buffer's size
    return name;
}

void Storyboard::GenerateSequenceName(const Story* story, Sequence* sequence)
{
    if (!sequence)
        return;
    const std::wstring pattern = renderer ? renderer->GetString(StringID(73)) : std::wstring();
    for (unsigned n = 1;; ++n) {
        const std::wstring name = FormatItemName(pattern, L"Sequence #%d", n);
        if (n == kMaxItemNumber || !story || !story->FindSequence(name)) {
            sequence->SetName(name);
            return;
        }
    }
}

void Storyboard::GenerateShotName(const Sequence* sequence, ShotSpecification* shot)
{
    if (!shot)
        return;
    const std::wstring pattern = renderer ? renderer->GetString(StringID(74)) : std::wstring();
    for (unsigned n = 1;; ++n) {
        const std::wstring name = FormatItemName(pattern, L"Shot #%d", n);
        if (n == kMaxItemNumber || !sequence || !sequence->FindShot(name)) {
            shot->SetName(name);
            return;
        }
    }
}

DynamicIcon2D* Storyboard::CreateThumbnail(ShotSpecification* shot, int width, int height)
{
    if (!shot || !renderer)
        return nullptr;
    return renderer->CreateThumbnail(width, height, shot->GetCameraParameters());
}

DynamicIcon2D* Storyboard::CreateTextLabel(const std::wstring* name, float fontSize, int width, int height)
{
    if (!name || !renderer)
        return nullptr;
    return renderer->CreateTextLabel(name->c_str(), fontSize, width, height);
}

ShotSpecification* Storyboard::CreateShot(Sequence* sequence)
{
    if (mode == PlaybackMode || !sequence || !cameraOperations || !shotEditor)
        return nullptr;
    CameraParameters camera;
    cameraOperations->ReadCamera(camera);
    camera.autoOrthographic = false;
    ShotSpecification* shot = new ShotSpecification(camera);
    shot->SetShotType(camera.projection == Orthographic ? ShotSpecification::PanAndZoom : ShotSpecification::ZoomIn);
    ResetShotToDefaults(shot);
    GenerateShotName(sequence, shot);
    if (DynamicIcon2D* t = CreateThumbnail(shot, 62, 45))
        shotThumbnails[shot] = t;
    if (DynamicIcon2D* l = CreateTextLabel(&shot->GetName(), 10.0f, 64, 16))
        shotLabels[shot] = l;
    sequence->AddShot(shot);
    selectedShots[sequence] = shot;
    // The shot row must hold the new shot before the editor opens on it.
    RebuildDisplayElements();
    shotEditor->SetShot(sequence, shot);
    shotEditor->Show();
    if (undoQueue) {
        if (sequence->GetShotCount() == 1)
            undoQueue->Add(new AddSequenceCommand(this, FirstStory(), sequence), false);
        else
            undoQueue->Add(new AddShotCommand(this, sequence, shot), false);
    }
    Notify([](StoryboardObserver* o) { o->OnShotCreated(); });
    return shot;
}

Sequence* Storyboard::GetSequenceForShot(ShotSpecification* shot) const
{
    if (!shot)
        return nullptr;
    for (const ShotDisplayElement& e : shotElements)
        if (e.shot == shot && !e.dragCopy)
            return e.sequence;
    return nullptr;
}

void Storyboard::EditShot(ShotSpecification* shot)
{
    if (mode == PlaybackMode)
        return;
    StopPlayback();
    CancelRecordWalk();
    Sequence* sequence = GetSequenceForShot(shot);
    if (!sequence || !shot || !shotEditor)
        return;
    shotEditor->SetShot(sequence, shot);
    shotEditor->Show();
    auto entry = selectedShots.find(sequence);
    if (entry != selectedShots.end() && entry->second != shot) {
        entry->second = shot;
        RebuildDisplayElements();
    }
}

void Storyboard::DeleteShot(ShotSpecification* shot)
{
    if (mode == PlaybackMode)
        return;
    StopPlayback();
    CancelRecordWalk();
    Sequence* sequence = GetSequenceForShot(shot);
    if (!sequence)
        return;
    if (GetShotInShotEditor() == shot)
        shotEditor->SetShot(nullptr, nullptr);
    auto selected = selectedShots.find(sequence);
    if (selected != selectedShots.end() && selected->second == shot)
        selected->second = nullptr;
    if (sequence->GetFirstShot() == shot)
        ReleaseCached(sequenceThumbnails, sequence);
    if (!undoQueue) {
        ForgetShot(shot);
        sequence->DeleteShot(shot);
        if (sequence->IsEmpty())
            DeleteSequence(sequence);
        RebuildDisplayElements();
        return;
    }
    if (sequence->GetShotCount() == 1)
        undoQueue->Add(new DeleteSequenceCommand(this, FirstStory(), sequence), true);
    else
        undoQueue->Add(new DeleteShotCommand(this, sequence, shot), true);
}

void Storyboard::DeleteSequence(Sequence* sequence)
{
    if (!sequence || !sequence->IsEmpty())
        return;
    ForgetSequence(sequence);
    for (Story* s : stories)
        if (s->ContainsSequence(sequence)) {
            s->DeleteSequence(sequence);
            return;
        }
}

void Storyboard::MoveShot(ShotSpecification* shot, ShotSpecification* before)
{
    if (mode == PlaybackMode)
        return;
    Sequence* sequence = GetSequenceForShot(shot);
    if (!sequence)
        return;
    if (undoQueue) {
        undoQueue->Add(new MoveShotCommand(this, sequence, shot, before), true);
        return;
    }
    sequence->MoveShot(shot, before);
    RebuildDisplayElements();
}

void Storyboard::MoveSequence(Sequence* sequence, Sequence* before)
{
    Story* story = FirstStory();
    if (mode == PlaybackMode || !story)
        return;
    if (undoQueue) {
        undoQueue->Add(new MoveSequenceCommand(this, story, sequence, before), true);
        return;
    }
    story->MoveSequence(sequence, before);
    RebuildDisplayElements();
}

void Storyboard::ForgetShot(ShotSpecification* shot)
{
    if (!shot)
        return;
    for (auto& entry : selectedShots)
        if (entry.second == shot)
            entry.second = nullptr;
    ReleaseCached(shotThumbnails, shot);
    ReleaseCached(shotLabels, shot);
    if (currentShot == shot || pausedShot == shot)
        StopPlayback();  // a running playback or a pause
    if (draggedShot == shot)
        draggedShot = nullptr;
}

void Storyboard::ForgetSequence(Sequence* sequence)
{
    if (!sequence)
        return;
    for (unsigned i = 0; i < sequence->GetShotCount(); ++i)
        ForgetShot(sequence->GetShot(i));
    selectedShots.erase(sequence);
    for (auto& entry : selectedSequences)
        if (entry.second == sequence)
            entry.second = nullptr;
    ReleaseCached(sequenceThumbnails, sequence);
    ReleaseCached(sequenceLabels, sequence);
    if (playSequence == sequence || pausedSequence == sequence)
        StopPlayback();  // a running playback or a pause
    if (draggedSequence == sequence)
        draggedSequence = nullptr;
}

void Storyboard::RefreshThumbnail(Sequence* sequence, ShotSpecification* shot)
{
    if (!shot)
        return;
    auto replace = [this, shot](std::map<const ShotSpecification*, DynamicIcon2D*>& cache, DynamicIcon2D* made) {
        ReleaseCached(cache, shot);
        if (made)
            cache[shot] = made;
    };
    replace(shotThumbnails, CreateThumbnail(shot, 62, 45));
    if (sequence && sequence->GetFirstShot() == shot)
        ReleaseCached(sequenceThumbnails, sequence);
    replace(shotLabels, CreateTextLabel(&shot->GetName(), 10.0f, 64, 16));
    if (sequence)
        ReleaseCached(sequenceLabels, sequence);
    RebuildDisplayElements();
}

const DynamicIcon2D* Storyboard::GetThumbnail(ShotSpecification* shot) const
{
    auto found = shotThumbnails.find(shot);
    return found == shotThumbnails.end() ? nullptr : found->second;
}

ShotSpecification* Storyboard::GetShotInShotEditor() const
{
    return shotEditor ? shotEditor->GetShot() : nullptr;
}

void Storyboard::CloseShotEditor()
{
    if (shotEditor)
        shotEditor->SetShot(nullptr, nullptr);
}

Sequence* Storyboard::GetSelectedSequence(const Story* story) const
{
    auto found = selectedSequences.find(story);
    return found == selectedSequences.end() ? nullptr : found->second;
}

ShotSpecification* Storyboard::GetSelectedShot(const Sequence* sequence) const
{
    auto found = selectedShots.find(sequence);
    return found == selectedShots.end() ? nullptr : found->second;
}

void Storyboard::SelectSequence(Sequence* sequence)
{
    for (Story* s : stories)
        if (s->ContainsSequence(sequence)) {
            selectedSequences[s] = sequence;
            shotScroll = 0;
            RebuildDisplayElements();
            return;
        }
}

void Storyboard::SetSequenceScroll(int scroll)
{
    sequenceScroll = scroll;
    sequenceElements.clear();
    UpdateOffset();
    Update();
}

// ---------------------------------------------------------------------------
// Walk recording

bool Storyboard::CanRecordWalk() const
{
    if (mode != EditMode || !cameraOperations || !renderer || walkRecorder)
        return false;
    return cameraOperations->GetCameraParameters().projection == Perspective ||
           cameraOperations->GetApplicationParameters().autoSwitchProjection;
}

bool Storyboard::BeginRecordWalk()
{
    if (mode == PlaybackMode || walkRecorder || !cameraOperations || !renderer)
        return false;
    CameraParameters camera = cameraOperations->GetCameraParameters();
    const ApplicationParameters& settings = cameraOperations->GetApplicationParameters();
    if (camera.projection != Perspective || camera.autoOrthographic) {
        if (!settings.autoSwitchProjection)
            return false;
        camera.projection = Perspective;
        camera.autoOrthographic = false;
        if (settings.useProjectionTransitions)
            camera.projectionBlend = 1.0 - std::ldexp(1.0, -23);
        cameraOperations->ApplyCamera(camera);  // walks are recorded in perspective
    }
    WalkRecorder* recorder = new WalkRecorder;
    recorder->SetOrbwell(cameraOperations);
    recorder->SetRenderer(renderer);
    recorder->SetRewindHistory(rewindHistory);
    recorder->SetStoryboard(this);
    recorder->SetViewportSize(viewportWidth, viewportHeight);
    recorder->SetIdleMessage(walkIdleMessage);
    recorder->SetRecordingMessage(walkRecordingMessage);
    walkRecorder = recorder;
    Redraw();
    if (shotEditor)
        shotEditor->OnRecordWalkChanged(true);
    return true;
}

bool Storyboard::CancelRecordWalk()
{
    if (!walkRecorder)
        return false;
    WalkRecorder* recorder = walkRecorder;
    walkRecorder = nullptr;
    WalkRecorder::Dispose(recorder);
    Redraw();
    if (shotEditor)
        shotEditor->OnRecordWalkChanged(false);
    return true;
}

void Storyboard::WalkRecorded(WalkRecorder* recorder)
{
    if (!recorder || recorder != walkRecorder)
        return;
    walkRecorder = nullptr;
    Redraw();
    if (shotEditor) {
        shotEditor->OnRecordWalkChanged(false);
        shotEditor->WalkRecorded(recorder);
    }
    WalkRecorder::Dispose(recorder);
}

// ---------------------------------------------------------------------------
// Keys

bool Storyboard::OnKeyDown(KeyID key)
{
    if (walkRecorder) {
        if (key == KeyShift)
            walkRecorder->OnShiftDown();
        else if (key == KeyCancel)
            walkRecorder->Stop();
        return false;
    }
    if (!visible)
        return false;
    switch (key) {
    case KeyCtrl:
        dragModifierDown = true;
        break;
    case KeyRight:
    case KeyLeft:
        sequenceScroll += key == KeyRight ? 5 : -5;
        sequenceElements.clear();
        UpdateOffset();
        break;
    case KeyDelete:
        for (const ShotDisplayElement& e : shotElements)
            if (e.shot && !e.dragCopy && e.sequence && GetSelectedShot(e.sequence) == e.shot) {
                DeleteShot(e.shot);
                break;
            }
        break;
    case KeyCancel:
        StopPlayback();
        break;
    case KeyPlay:
        if (playing)
            PausePlayback();
        else if (paused)
            ResumePlayback();
        else
            PlaybackStory(FirstStory());
        break;
    default:
        break;
    }
    Update();
    return false;
}

bool Storyboard::OnKeyUp(KeyID key)
{
    if (walkRecorder) {
        if (key == KeyShift)
            walkRecorder->OnShiftUp();
        return false;
    }
    if (visible && key == KeyCtrl)
        dragModifierDown = false;
    return false;
}

} // namespace Orbwell
