// The part of the storyboard the walk recorder reports to.
#pragma once

#include "orbwellnav_export.h"

namespace Orbwell {

class WalkRecorder;

class ORBWELLNAV_API Storyboard {
public:
    Storyboard() = default;
    virtual ~Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    // A finished walk; the storyboard takes the recorder.
    virtual void WalkRecorded(WalkRecorder* recorder);
    // A cancelled walk; the storyboard lets go of the recorder.
    virtual void CancelRecordWalk();
};

} // namespace Orbwell
