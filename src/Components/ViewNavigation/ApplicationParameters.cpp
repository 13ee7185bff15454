#include "ViewNavigation/ApplicationParameters.h"

namespace Orbwell {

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
    homeCamera.upVector = Vector3(-1.0, 2.0, -1.0);
    homeCamera.pivot = Vector3(0.0, 0.0, 0.0);
    homeCamera.SetHorizontalFOV(45.0);
    homeCamera.SetVerticalFOV(45.0);
    homeCamera.orthoWidth = 1.0;
    homeCamera.orthoHeight = 1.0;
}

ApplicationParameters::~ApplicationParameters() = default;

} // namespace Orbwell
