/*
 * Gives the navigation settings their starting values and guards access to the per-mode multiplier
 * tables. The controller settings fill their tables through their own range-checked setters, using
 * the mode number as the row index. The application settings copy their named defaults into plain
 * members and then build a home camera that looks at the origin. Scene bounds and directions start
 * with simple values that can be overwritten later, since those members are public.
 */
#include "ViewNavigation/ApplicationParameters.h"

namespace Orbwell {

// Each triple holds one factor per component of the input vector, in x, y, z order. Walk, for
// example, scales a y translation by 0.1 and a z translation by 0.4.
const double Cam3DControllerParameters::m_defaultObjectTranslationMultipliers[3] = {0.6, 0.5, 0.8};
const double Cam3DControllerParameters::m_defaultObjectRotationMultipliers[3] = {1.0, 1.0, 1.0};
const double Cam3DControllerParameters::m_defaultWalkTranslationMultipliers[3] = {0.3, 0.1, 0.4};
const double Cam3DControllerParameters::m_defaultWalkRotationMultipliers[3] = {0.2, 0.2, 0.2};
const double Cam3DControllerParameters::m_defaultFlyTranslationMultipliers[3] = {0.5, 0.5, 0.5};
const double Cam3DControllerParameters::m_defaultFlyRotationMultipliers[3] = {0.2, 0.2, 0.2};
const double Cam3DControllerParameters::m_defaultPanTranslationMultipliers[3] = {0.8, 0.8, 1.0};

// The two tables have no initialisers in the class, so this constructor must fill every row before
// a getter can read them.
Cam3DControllerParameters::Cam3DControllerParameters()
{
    // The order must match the NavigationMode values Object, Walk, Fly and Pan, because the
    // position in this array becomes the mode number.
    const double* t[4] = {m_defaultObjectTranslationMultipliers, m_defaultWalkTranslationMultipliers,
                          m_defaultFlyTranslationMultipliers, m_defaultPanTranslationMultipliers};
    // Pan has no entry, as the rotation table has just three rows.
    const double* r[3] = {m_defaultObjectRotationMultipliers, m_defaultWalkRotationMultipliers,
                          m_defaultFlyRotationMultipliers};
    for (int mode = 0; mode < 4; ++mode)
        SetTranslationMultipliers(mode, t[mode]);
    for (int mode = 0; mode < 3; ++mode)
        SetRotationMultipliers(mode, r[mode]);
}

// Copies the three factors, so the caller's array need not outlive the call. A mode outside 0 to 3
// is ignored without notice.
void Cam3DControllerParameters::SetTranslationMultipliers(int mode, const double m[3])
{
    if (mode >= 0 && mode < 4)
        for (int i = 0; i < 3; ++i)
            translation[mode][i] = m[i];
}

// For an unknown mode the output array is left untouched, so callers should fill it with a
// fallback first.
void Cam3DControllerParameters::GetTranslationMultipliers(int mode, double m[3]) const
{
    if (mode >= 0 && mode < 4)
        for (int i = 0; i < 3; ++i)
            m[i] = translation[mode][i];
}

// Accepts modes 0 to 2 only; passing Pan (3) changes nothing.
void Cam3DControllerParameters::SetRotationMultipliers(int mode, const double m[3])
{
    if (mode >= 0 && mode < 3)
        for (int i = 0; i < 3; ++i)
            rotation[mode][i] = m[i];
}

// With Pan the output keeps what the caller put there. Cam3DController relies on this by
// presetting its factors to 1.
void Cam3DControllerParameters::GetRotationMultipliers(int mode, double m[3]) const
{
    if (mode >= 0 && mode < 3)
        for (int i = 0; i < 3; ++i)
            m[i] = rotation[mode][i];
}

// Members are initialised in the order of their declaration in the class, whatever the order here,
// which makes flyMoveMultiplier the last one. Scene and global radii start at 1, while the UCS and
// selection radii start at 0. Boxes and centers not named here use their own default constructors.
ApplicationParameters::ApplicationParameters()
    : flyTurnMultiplier(defaultFlyTurnMultiplier), flyDeadZoneRadius(defaultFlyDeadZoneRadius),
      flyRampUpRadius(defaultFlyRampUpRadius), flyPlanarMotion(defaultFlyPlanarMotion),
      flyUpDownSensitivity(defaultFlyUpDownSensitivity), cam3DControllerMode(defaultCam3DControllerMode),
      lookInvertTolerance(defaultLookInvertTolerance), panMultiplier(defaultPanMultiplier),
      lookMultiplier(defaultLookMultiplier), orbitMultiplier(defaultOrbitMultiplier),
      dollyMultiplier(defaultDollyMultiplier), heightMultiplier(defaultHeightMultiplier),
      slideMultiplier(defaultSlideMultiplier), zoomSensitivity(defaultZoomSensitivity),
      zoomMinLimit(defaultZoomMinLimit), zoomMinLimitMotion(defaultZoomMinLimitMotion),
      zoomMinLimitMultiplier(defaultZoomMinLimitMultiplier), zoomBackDistance(defaultZoomBackDistance),
      zoomOutSnapSize(defaultZoomOutSnapSize), zoomInSnapSize(defaultZoomInSnapSize),
      zoomSenseReversed(defaultZoomSenseReversed), lookInvertVerticalAxis(defaultLookInvertVerticalAxis),
      useLookAtObstructionDetection(defaultUseLookAtObstructionDetection), worldUpDirection(0.0, 1.0, 0.0),
      worldFrontDirection(1.0, 0.0, 0.0), motionScale(1.0), sceneBoundingSphereRadius(1.0),
      globalBoundGeometry(defaultGlobalBoundGeometry), globalBoundingSphereRadius(1.0),
      ucsBoundingSphereRadius(0.0), selectionBoundingSphereRadius(0.0), ucsUpDirection(0.0, 1.0, 0.0),
      ucsFrontDirection(1.0, 0.0, 0.0), useWorldCoordinates(true),
      preserveOrbitUpDirection(defaultPreserveOrbitUpDirection),
      alignOrbitUpDirection(defaultAlignOrbitUpDirection),
      constrainOrbitHorizontal(defaultConstrainOrbitHorizontal),
      constrainOrbitVertical(defaultConstrainOrbitVertical), doCustomOrbit(defaultDoCustomOrbit),
      doSnapOrbit(defaultDoSnapOrbit), customOrbitUpDirection(0.0, 1.0, 0.0),
      customOrbitFrontDirection(1.0, 0.0, 0.0), snapOrbitDeadZone(defaultSnapOrbitDeadZone),
      snapOrbitThresholdH(defaultSnapOrbitThresholdH), snapOrbitAccelerationAX(defaultSnapOrbitAccelerationAX),
      snapOrbitAccelerationBX(defaultSnapOrbitAccelerationBX),
      snapOrbitAccelerationPointX(defaultSnapOrbitAccelerationPointX),
      snapOrbitThresholdV(defaultSnapOrbitThresholdV), snapOrbitAccelerationAY(defaultSnapOrbitAccelerationAY),
      snapOrbitAccelerationBY(defaultSnapOrbitAccelerationBY),
      snapOrbitAccelerationPointY(defaultSnapOrbitAccelerationPointY), lockToSelection(defaultLockToSelection),
      autoSwitchProjection(defaultAutoSwitchProjection), toolSelectionSensitivity(defaultToolSelectionSensitivity),
      useProjectionTransitions(defaultUseProjectionTransitions), viewportWidth(1024), viewportHeight(768),
      mouseNavigationActive(false), flyMoveMultiplier(defaultFlyMoveMultiplier)
{
    homeCamera.position = Vector3(1.0, 1.0, 1.0);
    homeCamera.target = Vector3(0.0, 0.0, 0.0);
    // This up vector is at right angles to the view direction (-1, -1, -1): 1 - 2 + 1 = 0. It is
    // not of unit length.
    homeCamera.upVector = Vector3(-1.0, 2.0, -1.0);
    homeCamera.pivot = Vector3(0.0, 0.0, 0.0);
    // The field of view goes through setters, while the orthographic size is written directly.
    homeCamera.SetHorizontalFOV(45.0);
    homeCamera.SetVerticalFOV(45.0);
    homeCamera.orthoWidth = 1.0;
    homeCamera.orthoHeight = 1.0;
}

// Defined out of line, so the virtual destructor has its one definition in this source file.
ApplicationParameters::~ApplicationParameters() = default;

} // namespace Orbwell
