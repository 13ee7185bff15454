/*
 * Moves values between the host's dialog, the open shot and the storyboard. UpdateFields(true)
 * stores the dialog into the shot and UpdateFields(false) loads it back, so the order of these
 * calls around a change decides which side wins. Playback, thumbnails and walk recording are
 * delegated to the storyboard, and most operations still work, with less effect, when none is set.
 */
#include "ViewNavigation/ShotEditor.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/FirstPersonTools.h"
#include "ViewNavigation/Story.h"
#include "ViewNavigation/Storyboard.h"

#include <cmath>

namespace Orbwell {

ShotEditor::~ShotEditor() = default;

bool ShotEditor::SetShot(Sequence* newSequence, ShotSpecification* newShot)
{
    // Both steps must precede the assignments below. WalkRecorded writes to whichever shot is
    // open, so a recording left running could land in the new shot, and SaveChanges stores the
    // dialog into the shot still held here.
    CancelRecordWalk();
    if (shot)
        SaveChanges();
    sequence = newSequence;
    shot = newShot;
    if (sequence && shot)
        UpdateFields(false);
    else
        SetVisible(false);
    return true;
}

bool ShotEditor::Show()
{
    if (!sequence || !shot)
        return false;
    SetVisible(true);
    return true;
}

void ShotEditor::SaveChanges()
{
    if (storyboard)
        storyboard->CancelRecordWalk();
    // Stored before the refresh, so that the new thumbnail is made from the values just entered.
    UpdateFields(true);
    if (storyboard) {
        storyboard->StopPlayback();
        storyboard->RefreshThumbnail(sequence, shot);
    }
}

bool ShotEditor::ResetParameters()
{
    if (!storyboard)
        return false;
    UpdateFields(true);  // a shot type just chosen in the dialog
    if (!storyboard->ResetShotToDefaults(shot))
        return false;
    // Reloads the dialog; otherwise the next store would write the old values over the defaults.
    UpdateFields(false);
    return true;
}

void ShotEditor::ResetCamera()
{
    UpdateFields(true);
    CameraOperations* ops = storyboard ? storyboard->GetOrbwell() : nullptr;
    if (shot && ops) {
        CameraParameters camera;
        ops->ReadCamera(camera);
        camera.autoOrthographic = false;
        shot->SetCameraParameters(camera);
    }
    SaveChanges();
}

void ShotEditor::PreviewShot(bool loop)
{
    // Works as a toggle: a call during a preview only stops it, and nothing is saved or restarted.
    if (storyboard && storyboard->IsPreviewing()) {
        storyboard->StopPlayback();
        return;
    }
    SaveChanges();
    if (storyboard)
        storyboard->PreviewShot(shot, loop);
}

const DynamicIcon2D* ShotEditor::GetThumbnail() const
{
    return storyboard ? storyboard->GetThumbnail(shot) : nullptr;
}

bool ShotEditor::CanRecordWalk() const
{
    return storyboard && storyboard->CanRecordWalk();
}

void ShotEditor::RecordWalk()
{
    if (storyboard)
        storyboard->BeginRecordWalk();
}

bool ShotEditor::IsRecordingWalk() const
{
    return storyboard && storyboard->IsRecordingWalk();
}

void ShotEditor::CancelRecordWalk()
{
    if (storyboard)
        storyboard->CancelRecordWalk();
}

void ShotEditor::WalkRecorded(WalkRecorder* recorder)
{
    if (!recorder)
        return;
    if (sequence && shot) {
        shot->SetShotType(ShotSpecification::WalkRecording);
        shot->SetCameraParameters(recorder->GetStartCamera());
        shot->SetCameraPosition(CameraStartsMovement);
        shot->ClearRecordedElements();
        shot->AddRecordedElement(recorder->GetStartCamera(), 0.0);
        const std::vector<double>& steps = recorder->GetTimeSteps();
        const std::vector<CameraParameters>& cameras = recorder->GetCameras();
        // Steps are intervals, while recorded elements take the time since the start. Steps of 0.5
        // and 0.25 give elements at 0, 0.5 and 0.75, and a duration of 0.8.
        double total = 0.0;
        for (size_t i = 0; i < steps.size() && i < cameras.size(); ++i) {
            total += steps[i];
            shot->AddRecordedElement(cameras[i], total);
        }
        // Up to the next tenth; sums such as 0.1 + 0.2 land a hair above theirs.
        shot->SetDuration(std::ceil(total * 10.0 - 1e-9) / 10.0);
        if (storyboard)
            storyboard->RefreshThumbnail(sequence, shot);
    }
    // Brings the recorded type and duration into the dialog, so a later SaveChanges does not put
    // the earlier ones back.
    UpdateFields(false);
}

} // namespace Orbwell
