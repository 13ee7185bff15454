// What the storyboard records, edits and plays: a story of sequences, each
// a list of shot specifications a user edits and the camera core plays.
#pragma once

#include "ViewNavigation/Shots.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orbwell {

class CameraOperations;

class ORBWELLNAV_API ShotSpecification {
public:
    enum ShotType : int32_t {
        TrackLeft = 0,
        TrackRight = 1,
        ZoomIn = 2,
        ZoomOut = 3,
        CraneUp = 4,
        CraneDown = 5,
        Look = 6,
        Orbit = 7,
        PanAndZoom = 8,
        Still = 9,
        WalkRecording = 10,
    };
    enum TransitionType : int32_t { FadeThroughBlack = 0, FadeThroughWhite = 1, NoFade = 2 };

    struct ORBWELLNAV_API RecordedElement {
        CameraParameters camera;
        double time = 0.0;
    };

    ShotSpecification();
    explicit ShotSpecification(const CameraParameters& camera);
    ShotSpecification(const ShotSpecification&) = default;
    ShotSpecification& operator=(const ShotSpecification&) = default;
    ~ShotSpecification();

    void SetCameraParameters(const CameraParameters& c) { cameraParameters = c; }
    const CameraParameters& GetCameraParameters() const { return cameraParameters; }
    void SetCameraPosition(TargetCamPos p) { cameraPosition = p; }
    TargetCamPos GetCameraPosition() const { return cameraPosition; }
    void SetDuration(double d) { duration = d; }
    double GetDuration() const { return duration; }
    void SetInOutDistance(double d) { inOutDistance = d; }
    double GetInOutDistance() const { return inOutDistance; }
    void SetLeftRightAngle(double a) { leftRightAngle = a; }
    double GetLeftRightAngle() const { return leftRightAngle; }
    void SetLeftRightDistance(double d) { leftRightDistance = d; }
    double GetLeftRightDistance() const { return leftRightDistance; }
    void SetLookAtCenterOfInterest(bool on) { lookAtCenterOfInterest = on; }
    bool GetLookAtCenterOfInterest() const { return lookAtCenterOfInterest; }
    void SetName(const std::wstring& n) { name = n; }
    const std::wstring& GetName() const { return name; }
    void SetShotType(ShotType t) { shotType = t; }
    ShotType GetShotType() const { return shotType; }
    void SetTransitionType(TransitionType t) { transitionType = t; }
    TransitionType GetTransitionType() const { return transitionType; }
    void SetTransitionDuration(double d) { transitionDuration = d; }
    double GetTransitionDuration() const { return transitionDuration; }
    void SetUpDownAngle(double a) { upDownAngle = a; }
    double GetUpDownAngle() const { return upDownAngle; }
    void SetUpDownDistance(double d) { upDownDistance = d; }
    double GetUpDownDistance() const { return upDownDistance; }

    void AddRecordedElement(const RecordedElement& element) { recordedElements.push_back(element); }
    void AddRecordedElement(const CameraParameters& camera, double time);
    void ClearRecordedElements() { recordedElements.clear(); }
    unsigned int GetRecordedElementCount() const { return unsigned(recordedElements.size()); }
    // Throws std::out_of_range past the end.
    const RecordedElement& GetRecordedElement(unsigned int index) const { return recordedElements.at(index); }

    // Starts the shot on the camera operations, from the camera the caller
    // has moved to this shot's camera.
    bool BeginShot(CameraOperations* operations);

private:
    bool BeginStill(CameraOperations* operations) const;

    CameraParameters cameraParameters;
    TargetCamPos cameraPosition = CameraStartsMovement;
    double duration = 3.0;
    double inOutDistance = 0.0;
    double leftRightAngle = 0.0;
    double leftRightDistance = 0.0;
    bool lookAtCenterOfInterest = false;
    std::wstring name;
    ShotType shotType = Still;
    TransitionType transitionType = FadeThroughBlack;
    double transitionDuration = 1.0;
    double upDownDistance = 0.0;
    double upDownAngle = 0.0;
    std::vector<RecordedElement> recordedElements;
};

// Owns its shots.
class ORBWELLNAV_API Sequence {
public:
    Sequence() = default;
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    void SetName(const std::wstring& n) { name = n; }
    const std::wstring& GetName() const { return name; }
    unsigned int GetShotCount() const { return unsigned(shots.size()); }
    bool IsEmpty() const { return shots.empty(); }
    ShotSpecification* GetShot(unsigned int index) const;
    ShotSpecification* GetFirstShot() const;
    unsigned int GetIndexOfShot(const ShotSpecification* shot) const;
    bool ContainsShot(const ShotSpecification* shot) const;
    ShotSpecification* FindShot(const std::wstring& name) const;
    unsigned int AddShot(ShotSpecification* shot);
    unsigned int InsertShot(unsigned int index, ShotSpecification* shot);
    ShotSpecification* RemoveShot(ShotSpecification* shot);
    bool DeleteShot(ShotSpecification* shot);
    // Puts `moved` in front of `before`, or at the end when `before` is null
    // or not in the list.
    void MoveShot(ShotSpecification* moved, ShotSpecification* before);

private:
    std::vector<ShotSpecification*> shots;
    std::wstring name;
};

// Owns its sequences.
class ORBWELLNAV_API Story {
public:
    Story() = default;
    ~Story();
    Story(const Story&) = delete;
    Story& operator=(const Story&) = delete;

    void SetName(const std::wstring& n) { name = n; }
    const std::wstring& GetName() const { return name; }
    unsigned int GetSequenceCount() const { return unsigned(sequences.size()); }
    bool IsEmpty() const { return sequences.empty(); }
    Sequence* GetSequence(unsigned int index) const;
    Sequence* GetFirstSequence() const;
    unsigned int GetIndexOfSequence(const Sequence* sequence) const;
    bool ContainsSequence(const Sequence* sequence) const;
    Sequence* FindSequence(const std::wstring& name) const;
    unsigned int AddSequence(Sequence* sequence);
    unsigned int InsertSequence(unsigned int index, Sequence* sequence);
    Sequence* RemoveSequence(Sequence* sequence);
    bool DeleteSequence(Sequence* sequence);
    void MoveSequence(Sequence* moved, Sequence* before);

private:
    std::vector<Sequence*> sequences;
    std::wstring name;
};

} // namespace Orbwell
