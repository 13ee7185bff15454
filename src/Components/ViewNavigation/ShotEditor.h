// The library's side of the host's shot-editing dialog: which shot is open,
// when the dialog's values are stored or reloaded, and what a finished walk
// recording becomes. The host derives its dialog and implements the five
// pure operations.
#pragma once

#include "orbwellnav_export.h"

namespace Orbwell {

class DynamicIcon2D;
class Sequence;
class ShotSpecification;
class Storyboard;
class WalkRecorder;

class ORBWELLNAV_API ShotEditor {
public:
    virtual ~ShotEditor();
    ShotEditor(const ShotEditor&) = default;
    ShotEditor& operator=(const ShotEditor&) = default;

    virtual bool SetShot(Sequence* sequence, ShotSpecification* shot);
    virtual bool Show();
    virtual bool IsOpen() = 0;
    virtual void OnPreviewChanged(bool previewing) = 0;
    virtual void OnRecordWalkChanged(bool recording) = 0;
    virtual void SetVisible(bool visible) = 0;
    // true: write the dialog into GetShot(); false: load it from there.
    virtual void UpdateFields(bool store) = 0;

    void SetStoryboard(Storyboard* board) { storyboard = board; }
    ShotSpecification* GetShot() const { return shot; }
    void SaveChanges();
    void WalkRecorded(WalkRecorder* recorder);

protected:
    ShotEditor() = default;
    Sequence* GetSequence() const { return sequence; }
    bool ResetParameters();
    const DynamicIcon2D* GetThumbnail() const;
    bool CanRecordWalk() const;
    void RecordWalk();
    bool IsRecordingWalk() const;
    void CancelRecordWalk();
    void PreviewShot(bool loop);
    void ResetCamera();

private:
    Storyboard* storyboard = nullptr;
    ShotSpecification* shot = nullptr;
    Sequence* sequence = nullptr;
};

} // namespace Orbwell
