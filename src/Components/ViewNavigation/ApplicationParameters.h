// The host-tunable navigation settings and the scene state the camera
// operations keep.
#pragma once

#include "ViewNavigation/CameraParameters.h"
#include "ViewNavigation/TimedValues.h"

namespace Orbwell {

// Settings of the 3D-controller navigation.
class ORBWELLNAV_API Cam3DControllerParameters {
public:
    // The numbers double as row indices into the multiplier tables, so reordering them would
    // attach the wrong factors to a mode.
    enum NavigationMode : int { Object = 0, Walk = 1, Fly = 2, Pan = 3 };

    Cam3DControllerParameters();

    NavigationMode GetNavigationMode() const { return navigationMode; }
    void SetNavigationMode(NavigationMode mode) { navigationMode = mode; }
    // Factor applied to the part of an input component that lies beyond the input threshold.
    double GetSensitivity() const { return sensitivity; }
    void SetSensitivity(double v) { sensitivity = v; }
    // Half-width of the dead zone: a component whose magnitude does not exceed it counts as zero.
    double GetInputThreshold() const { return inputThreshold; }
    void SetInputThreshold(double v) { inputThreshold = v; }
    // Number of successive rotating inputs that must be exceeded before the pivot ball appears;
    // with 3, it shows on the fourth.
    int GetPivotBallThreshold() const { return pivotBallThreshold; }
    void SetPivotBallThreshold(int v) { pivotBallThreshold = v; }
    // Compared with the interval measured since rotation stopped; the pivot ball is hidden once
    // the interval is longer.
    double GetPivotBallHideDelay() const { return pivotBallHideDelay; }
    void SetPivotBallHideDelay(double v) { pivotBallHideDelay = v; }
    bool GetEnableRotation() const { return enableRotation; }
    void SetEnableRotation(bool v) { enableRotation = v; }
    bool GetEnableTranslation() const { return enableTranslation; }
    void SetEnableTranslation(bool v) { enableTranslation = v; }
    // Matters in Object mode only, because Cam3DController keeps the scene upright in the other
    // modes regardless of this flag.
    bool GetKeepSceneUpright() const { return keepSceneUpright; }
    void SetKeepSceneUpright(bool v) { keepSceneUpright = v; }
    // Translation multipliers exist for the four modes, rotation multipliers
    // for Object, Walk and Fly; other modes are ignored.
    void SetTranslationMultipliers(int mode, const double m[3]);
    // Leaves m unchanged when the mode has no row, so initialise it before the call.
    void GetTranslationMultipliers(int mode, double m[3]) const;
    void SetRotationMultipliers(int mode, const double m[3]);
    void GetRotationMultipliers(int mode, double m[3]) const;

    // Public starting factors, one per axis; the constructor copies them, so an instance can be
    // changed without affecting them.
    static const double m_defaultObjectTranslationMultipliers[3];
    static const double m_defaultObjectRotationMultipliers[3];
    static const double m_defaultWalkTranslationMultipliers[3];
    static const double m_defaultWalkRotationMultipliers[3];
    static const double m_defaultFlyTranslationMultipliers[3];
    static const double m_defaultFlyRotationMultipliers[3];
    static const double m_defaultPanTranslationMultipliers[3];

private:
    NavigationMode navigationMode = Object;
    // With the threshold of 5, an input of 1005 gives 0.00015 * (1005 - 5) = 0.15 before the
    // multipliers of the mode apply.
    double sensitivity = 0.00015;
    double inputThreshold = 5.0;
    int pivotBallThreshold = 3;
    double pivotBallHideDelay = 0.5;
    bool enableRotation = true, enableTranslation = true, keepSceneUpright = true;
    // Indexed by mode and then by axis. There is no initialiser here; the constructor fills all
    // rows.
    double translation[4][3];
    // One row fewer than the translation table, so mode 3 must never index it.
    double rotation[3][3];
};

// 1 fits boxes; 0 and every other value fit spheres.
using BoundGeometryType = int;
constexpr BoundGeometryType BoundGeometrySphere = 0;
constexpr BoundGeometryType BoundGeometryBox = 1;

// Settings and scene state gathered in one copyable object. Nearly everything is a public field
// without validation, so code that writes a field is responsible for its range. Cam3DController
// temporarily overrides some of these fields while an operation runs.
class ORBWELLNAV_API ApplicationParameters {
public:
    ApplicationParameters();
    // Copies are memberwise and so include the state held by the timed fly multiplier.
    ApplicationParameters(const ApplicationParameters&) = default;
    ApplicationParameters& operator=(const ApplicationParameters&) = default;
    virtual ~ApplicationParameters();

    void SetFlyMoveMultiplier(double v) { flyMoveMultiplier.SetValue(v); }
    // Not const, so a caller holding a const reference to the settings cannot use it.
    double GetFlyMoveMultiplier() { return flyMoveMultiplier.GetValue(); }
    // Hands the change to the timed value, which moves linearly between the two ends; later reads
    // must go through the getter to follow it.
    void ChangeFlyMoveMultiplierInTime(double from, double to, double seconds)
    {
        flyMoveMultiplier.Start(from, to, seconds, Linear);
    }

    double flyTurnMultiplier;
    int flyDeadZoneRadius;
    double flyRampUpRadius;
    bool flyPlanarMotion;
    double flyUpDownSensitivity;
    // Overwritten with the controller's own mode during a 3D controller operation and put back
    // when the operation ends. A value written in between is lost.
    Cam3DControllerParameters::NavigationMode cam3DControllerMode;
    double lookInvertTolerance;
    double panMultiplier;
    double lookMultiplier;
    double orbitMultiplier;
    double dollyMultiplier;
    double heightMultiplier;
    double slideMultiplier;
    double zoomSensitivity;
    double zoomMinLimit;
    bool zoomMinLimitMotion;
    double zoomMinLimitMultiplier;
    double zoomBackDistance;
    int zoomOutSnapSize;
    int zoomInSnapSize;
    bool zoomSenseReversed;
    bool lookInvertVerticalAxis;
    bool useLookAtObstructionDetection;
    // Cam3DController levels cameras taken from the rewind history to this direction.
    Vector3 worldUpDirection;
    Vector3 worldFrontDirection;
    double motionScale;
    // Starts at 1 rather than 0, unlike the UCS and selection radii below.
    double sceneBoundingSphereRadius;
    Box3 sceneBoundingBox;
    Vector3 sceneBoundingCenter;
    // Stored as a plain int, so values other than the two constants can occur and count as
    // spheres.
    BoundGeometryType globalBoundGeometry;
    double globalBoundingSphereRadius;
    Vector3 globalBoundingCenter;
    Box3 globalBoundingBox;
    double ucsBoundingSphereRadius;
    Box3 ucsBoundingBox;
    Vector3 ucsBoundingCenter;
    double selectionBoundingSphereRadius;
    Box3 selectionBoundingBox;
    Vector3 selectionBoundingCenter;
    Vector3 ucsUpDirection;
    Vector3 ucsFrontDirection;
    bool useWorldCoordinates;
    // The constructor places it at (1, 1, 1) looking at the origin, with a 45 degree field of view
    // both ways.
    CameraParameters homeCamera;
    // This flag and the next are both replaced for the length of a 3D controller operation by one
    // decision on keeping the scene upright, then restored.
    bool preserveOrbitUpDirection;
    bool alignOrbitUpDirection;
    bool constrainOrbitHorizontal;
    bool constrainOrbitVertical;
    bool doCustomOrbit;
    bool doSnapOrbit;
    Vector3 customOrbitUpDirection;
    Vector3 customOrbitFrontDirection;
    double snapOrbitDeadZone;
    // An angle in radians, as its default is converted from degrees.
    double snapOrbitThresholdH;
    double snapOrbitAccelerationAX;
    double snapOrbitAccelerationBX;
    double snapOrbitAccelerationPointX;
    double snapOrbitThresholdV;
    double snapOrbitAccelerationAY;
    double snapOrbitAccelerationBY;
    double snapOrbitAccelerationPointY;
    bool lockToSelection;
    // When set, Walk or Fly input under an orthographic camera switches it to perspective; when
    // clear, the controller shows a message and does not start.
    bool autoSwitchProjection;
    // An on/off switch despite its name; the selection sensitivity accessors of Cam3DController
    // read and write this field.
    bool toolSelectionSensitivity;
    bool useProjectionTransitions;
    // Cam3DController derives the overlay area and the message position from the viewport size, so
    // both numbers must follow the real view.
    int viewportWidth;
    int viewportHeight;
    bool mouseNavigationActive;
    // The one setting that can change over time by itself; use the accessors above to set, read or
    // animate it.
    ChangingInTimeValue flyMoveMultiplier;

    // These constants are read by the constructor only to seed the members, so objects that
    // already exist keep their own values.
    static constexpr double defaultFlyMoveMultiplier = 1.0;
    static constexpr double defaultFlyTurnMultiplier = 1.0;
    static constexpr int defaultFlyDeadZoneRadius = 30;
    static constexpr bool defaultFlyPlanarMotion = true;
    static constexpr double defaultFlyRampUpRadius = 0.25;
    static constexpr double defaultFlyUpDownSensitivity = 0.01;
    static constexpr Cam3DControllerParameters::NavigationMode defaultCam3DControllerMode =
        Cam3DControllerParameters::Object;
    static constexpr double defaultLookInvertTolerance = 10.0;
    static constexpr double defaultPanMultiplier = 1.0;
    static constexpr double defaultLookMultiplier = 2.0;
    static constexpr double defaultOrbitMultiplier = 5.0;
    static constexpr double defaultDollyMultiplier = 4.0;
    static constexpr double defaultHeightMultiplier = 2.0;
    static constexpr double defaultSlideMultiplier = 1.0;
    static constexpr double defaultSnapOrbitDeadZone = 0.045;
    // 15 degrees is about 0.2618 radians; the vertical threshold uses the same angle.
    static constexpr double defaultSnapOrbitThresholdH = 15.0 * Math::DEG_TO_RAD;
    static constexpr double defaultSnapOrbitThresholdV = 15.0 * Math::DEG_TO_RAD;
    static constexpr double defaultSnapOrbitAccelerationAX = 1.5;
    static constexpr double defaultSnapOrbitAccelerationBX = 2.0;
    static constexpr double defaultSnapOrbitAccelerationPointX = 0.5;
    static constexpr double defaultSnapOrbitAccelerationAY = 1.5;
    static constexpr double defaultSnapOrbitAccelerationBY = 2.0;
    static constexpr double defaultSnapOrbitAccelerationPointY = 0.5;
    static constexpr double defaultZoomSensitivity = 1.015;
    static constexpr double defaultZoomMinLimit = 0.05;
    static constexpr double defaultZoomMinLimitMultiplier = 1.0;
    static constexpr bool defaultZoomMinLimitMotion = true;
    static constexpr bool defaultZoomSenseReversed = false;
    static constexpr int defaultZoomInSnapSize = 50;
    static constexpr int defaultZoomOutSnapSize = 0;
    static constexpr double defaultZoomBackDistance = Math::MAX_VALUE;
    static constexpr BoundGeometryType defaultGlobalBoundGeometry = BoundGeometrySphere;
    static constexpr bool defaultAlignOrbitUpDirection = true;
    static constexpr bool defaultPreserveOrbitUpDirection = true;
    static constexpr bool defaultConstrainOrbitHorizontal = false;
    static constexpr bool defaultConstrainOrbitVertical = false;
    static constexpr bool defaultDoCustomOrbit = false;
    static constexpr bool defaultDoSnapOrbit = false;
    static constexpr bool defaultLockToSelection = false;
    static constexpr bool defaultAutoSwitchProjection = true;
    static constexpr bool defaultToolSelectionSensitivity = true;
    static constexpr bool defaultUseProjectionTransitions = false;
    static constexpr bool defaultLookInvertVerticalAxis = false;
    static constexpr bool defaultUseLookAtObstructionDetection = false;
};

} // namespace Orbwell
