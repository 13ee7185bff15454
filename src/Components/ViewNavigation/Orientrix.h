// The orientation cube: a small shaded cube in one viewport corner that shows
// the view direction. Its faces, edges and corners turn the camera to look at
// them, dragging it orbits, and an optional compass ring, overlay buttons and
// a coordinate-system label sit around it.
#pragma once

#include "ViewNavigation/CameraParameters.h"
#include "ViewNavigation/OrientrixParameters.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/Shots.h"

#include <set>
#include <string>

namespace Orbwell {

// Keeps the settings, pointer state and numbered part table of one cube, and draws and picks
// through the same shape methods. The fields hoveredPart, highlightedPart, closestPart and
// hoveredOverlayPart carry the pointer's result to the drawing passes, which choose colours and
// textures from them. Cube parts and overlay parts are numbered separately, both from 0, so a
// number has meaning only with the field or pass it came from. The interface pointers start null,
// and the drawing and picking passes test those they need. Finished transitions come back through
// a shot observer, while outside code follows the cube through a set of registered observers.
class CameraOperations;
class DynamicIcon2D;
class Orientrix;
class RewindHistory;

// Watches one cube. The owner registers it with AddObserver.
class ORBWELLNAV_API OrientrixObserver {
public:
    // A copy points at the same cube but is not registered by being copied, because the cube's set
    // holds observer addresses.
    OrientrixObserver(const OrientrixObserver&) = default;
    OrientrixObserver& operator=(const OrientrixObserver&) = default;
    virtual ~OrientrixObserver();

    // `part` is the observer numbering of GetOrientrixPartForObserver.
    virtual void OnPartClicked(int part) = 0;
    virtual void OnDragStarted(int part) = 0;
    virtual void OnDragEnded() = 0;
    virtual void OnLocationChanged(OrientrixParameters::Location location) = 0;

protected:
    explicit OrientrixObserver(Orientrix* cube) : orientrix(cube) {}
    Orientrix* GetOrientrix() const { return orientrix; }

private:
    Orientrix* orientrix;
};

// Tells the cube when the transition it started has finished.
class ORBWELLNAV_API OrientrixTransitionShotObserver : public ShotObserver {
public:
    explicit OrientrixTransitionShotObserver(Orientrix* cube) : orientrix(cube) {}
    void OnShotEnded(const Shot* shot, const CameraParameters& finalCamera) override;

private:
    friend class Orientrix;
    Orientrix* orientrix;
};

class ORBWELLNAV_API Orientrix {
public:
    // These values are the selection ids of the flat overlay pass. DrawOverlayPart relies on their
    // order: from Home up it builds squares, below Home triangles. GetSelectionOverlay loops from
    // 0 to ContextMenu and sends UCSMenu by itself, so a value added between them also needs a
    // case in DrawOverlayPart.
    enum OverlayPart : int {
        RotateCounterClockwise = 0,
        RotateClockwise = 1,
        Home = 2,
        LockToSelection = 3,
        ContextMenu = 4,
        UCSMenu = 5,
    };

    // Parts 0 to 5 are the faces, 6 to 25 the edges and corners, 26 to 29 the compass letters and
    // 30 to 57 the ring sectors. Hover tests and drawing loops spell out several of these limits
    // as plain numbers, so changing the count alone does not move them.
    static constexpr int PartCount = 58;
    // 6 faces, 12 edges and 8 corners. These are the parts that have a box; letters and sectors
    // are flat quads and go through DrawCompassPart.
    static constexpr int GeometryPartCount = 26;

    Orientrix();
    // Copies every setting and state field and the three interface pointers;
    // the copy has its own transition observer and no labels.
    Orientrix(const Orientrix& other);
    Orientrix& operator=(const Orientrix& other);
    virtual ~Orientrix();

    virtual void SetOrbwell(CameraOperations* operations);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetRewindHistory(RewindHistory* history);
    RewindHistory* GetRewindHistory() const { return rewindHistory; }
    virtual bool Create();
    virtual bool Destroy();
    virtual void Draw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OpenMenu();
    virtual void OpenUCSMenu();
    virtual void GoToHomeView();

    void SetViewportSize(int width, int height);
    void SetViewportMousePosition(int x, int y);
    bool AddObserver(OrientrixObserver* observer);
    void RemoveObserver(OrientrixObserver* observer);
    OrientrixParameters& GetParameters() { return parameters; }
    const OrientrixParameters& GetParameters() const { return parameters; }

    void LockToCurrentSelection(bool toggle);
    void AlignToOrbitUpDirection();
    void SetActiveUCS(const wchar_t* name, bool redraw);
    const wchar_t* GetActiveUCS() const { return activeUCS.c_str(); }

    int GetScreenSize() const { return screenSize; }
    void GetRegionSize(int& width, int& height) const;
    bool IsMouseInRegion() const { return mouseInRegion; }
    bool IsDragActive() const { return dragActive; }
    // The limit is 30 rather than GeometryPartCount, so the four letters count as geometry too.
    // Part 27 passes both this test and IsMouseOnCompassPart, part 40 only the latter.
    bool IsMouseOnGeometryPart() const { return hoveredPart >= 0 && hoveredPart < 30; }
    bool IsMouseOnCompassPart() const { return hoveredPart >= 26 && hoveredPart <= 57; }
    bool IsMouseOnOverlayPart() const;
    bool IsMouseOnViewableOverlayPart() const;
    bool IsMouseOnContextMenuPart() const;
    bool IsMouseOnUCSMenu() const;
    // A ring sector such as 35 does not count by itself, since it lies beyond the geometry range.
    bool IsMouseOnPart() const { return IsMouseOnGeometryPart() || IsMouseOnOverlayPart(); }
    // May be -1, a letter or a sector, so check the range before indexing an array of
    // GeometryPartCount entries.
    int GetActiveGeometryPart() const { return hoveredPart; }
    int GetClosestGeometryPart() const { return closestPart; }
    OverlayPart GetActiveOverlayPart() const;
    Vector3 GetClosestViewDirection() const;
    Vector3 GetGeometryPartDirection(int index) const;
    Vector3 GetActivePartDirection() const;
    int GetGeometryPartIndex(const Vector3& direction) const;
    std::string GetActivePartName() const;
    const std::wstring& GetTooltip() const;
    bool ViewOnPrincipalAxis() const;
    bool ViewOnPartAxis() const;
    bool IsPointInBounds(int x, int y);

protected:
    virtual bool Update(bool redraw);
    virtual void OnTransitionStarted();
    // Called by the transition observer when the shot ends.
    virtual void OnTransitionEnded();

    void SetSize(OrientrixParameters::Size size);
    void SetLocation(OrientrixParameters::Location location);
    bool UpdateSelection(const Vector3& view, const Vector3& up);
    bool UpdateState(const Vector3& view);
    bool StartTransition();
    void CalculateDirectionOfRotation();
    void UpdateUCSMenuLabel(bool redraw);
    void InitCompassTables();
    int GetOrientrixPartForObserver() const;

    // Frames: the cube's standard frame against the scene and the compass.
    static Vector3 ChangeInverseBasis(const Vector3& front, const Vector3& up, const Vector3& v);
    static Vector3 ChangeBasis(const Vector3& front, const Vector3& up, const Vector3& v);
    Vector3 ChangeBasisWorldToStandard(const Vector3& v) const;
    Vector3 ChangeBasisStandardToWorld(const Vector3& v) const;
    void ConvertVectorToWorldSpace(Vector3& v) const;
    // Overwrites its arguments. The compass passes a quad's centre with its two half axes, so that
    // all three stay in one frame.
    void ConvertVectorsToWorldSpace(Vector3& a, Vector3& b, Vector3& c) const;
    // The host camera's view and up in the standard frame; false without
    // camera operations.
    bool GetStandardView(Vector3& view, Vector3& up) const;

    // Drawing and picking.
    void GetPerspectiveCamera(Box2& box, CameraParameters& camera, const Vector3& view, const Vector3& up) const;
    void GetOverlayCamera(Box2& box, CameraParameters& camera, const Vector3& view, const Vector3& up) const;
    void DrawGeometry(const Vector3& view, const Vector3& up);
    void DrawOverlay(const Vector3& view, const Vector3& up);
    // Returns a part number from 0 to 57, or -1 when nothing is hit or the renderer or camera
    // operations are missing.
    int GetSelectionGeometry(const Vector3& view, const Vector3& up, const Vector2& point);
    int GetSelectionOverlay(const Vector3& view, const Vector3& up, const Vector2& point);
    // Components of `direction` have to be exactly 0, 1 or -1. `enlarge` is for picking and widens
    // some edges and corners.
    void GetPartBound(const Vector3& view, const Vector3& direction, bool enlarge, Vector3& min, Vector3& max) const;
    void DrawCubePart(const Renderer::MaterialParams& material, const Vector3& view, const Vector3& direction,
                      bool select, int id);
    void DrawArrowPart(const Renderer::MaterialParams& material, const Vector3& view, const Vector3& direction,
                       bool select, int id);
    void DrawBoxArrow(const Renderer::MaterialParams& material, const Vector3& view, const Vector3& normal,
                      bool select, int id);
    void DrawBox(const Renderer::MaterialParams& material, const Vector3& min, const Vector3& max,
                 bool outlineCoordinates, bool select, int id);
    // The box's sides that lie on the cube's surface, four vertices each:
    // `vertices` holds up to 72 floats and `texCoords` 48.
    void GetPartVertexArray(const Vector3& min, const Vector3& max, bool outlineCoordinates, float* vertices,
                            float* texCoords, int& count) const;
    // `axisU` and `axisV` reach from the centre to the sides, so the quad measures twice their
    // length.
    void DrawQuad(const Renderer::MaterialParams& material, const Vector3& centre, const Vector3& axisU,
                  const Vector3& axisV, const Vector2& texMin, const Vector2& texMax, bool select, int id);
    // Meant for parts 26 to 57: the size and the texture row are both worked out from the number.
    void DrawCompassPart(const Renderer::MaterialParams& material, const Vector3& view, const Vector3& direction,
                         int part, bool select);
    void DrawOverlayPart(const Renderer::MaterialParams& material, int part, bool select);
    void DrawUCSMenu(DynamicIcon2D* label, int id, bool select);
    // With `select` set, only the vertices and `id` are used; texture coordinates and material are
    // ignored.
    void DrawVertexArray(int count, const float* vertices, const float* texCoords,
                         const Renderer::MaterialParams& material, bool select, int id) const;

    OrientrixParameters parameters;
    // Side of the cube's square box before compassScale is applied. Overlay offsets and button
    // sizes are fractions of it.
    int screenSize = 0;
    int viewportWidth = 0, viewportHeight = 0;
    int mouseX = 0, mouseY = 0;
    int pressX = 0, pressY = 0;
    int lastX = 0, lastY = 0;
    int compassDragX = 0, compassDragY = 0;
    bool invertCompassDragX = false, invertCompassDragY = false;
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    RewindHistory* rewindHistory = nullptr;
    // The ring's sector highlight reads this field, while cube and letter colours follow
    // highlightedPart.
    int hoveredPart = -1;
    int highlightedPart = -1;
    int hoveredOverlayPart = -1;
    int pickedOverlayPart = -1;
    int pressedOverlayPart = -1;
    // A value outside 0 to 25 turns the tint of the facing part off.
    int closestPart = -1;
    float closestPartAlignment = -1.0f;
    // Multiplies the opacity of the overlay buttons and drives the tint of the closest part. Below
    // 0.0001 the overlay parts count as hidden, unless the pointer is in the region or they are
    // set to show permanently.
    float proximity = 0.0f;
    float opacity = 1.0f;
    bool mouseInRegion = false;
    bool menuOpen = false;
    bool dragActive = false;
    bool buttonDown = false;
    bool clickPending = false;
    float savedOrbitMultiplier = 5.0f;
    bool savedPreserveOrbitUpDirection = true, savedAlignOrbitUpDirection = true;
    // The point the cube is placed from, and the sign of the way inward on each axis. A direction
    // of -1 mirrors the layout, so one set of offsets serves every corner.
    float anchorX = 0.0f, anchorY = 0.0f, directionX = 1.0f, directionY = 1.0f;
    // Entries for cube parts need whole components, such as (1, 1, 0) for an edge. A normalised
    // edge would end short of the cube's surface and lose its sides.
    Vector3 partDirections[PartCount];
    // True once a face's arrow has been sent in the current pick, whether or not it was hit.
    // GetSelectionGeometry clears all six first.
    bool faceArrowPicked[6] = {false, false, false, false, false, false};
    std::string partNames[GeometryPartCount];
    std::string overlayPartNames[6];
    // Has no default, unlike the pointers around it, so each constructor has to set it.
    OrientrixTransitionShotObserver* transitionObserver;
    // Picking measures this label even while the highlighted one is on screen, so a difference in
    // size would separate the pick area from the picture.
    DynamicIcon2D* ucsMenuLabel = nullptr;
    DynamicIcon2D* ucsMenuLabelHighlighted = nullptr;
    std::wstring homeTooltip, lockTooltip, cubeTooltip, compassTooltip, menuTooltip, noTooltip;
    int notifiedLocation = -1;
    // As a set of pointers, it holds an observer once however often it is added.
    std::set<OrientrixObserver*> observers;
    // Set by DrawBoxArrow and needed by the two rotate arrows, which stay hidden until it is true.
    bool faceArrowsShown = false;
    bool labelCompassState = false;
    std::wstring activeUCS;
    std::wstring defaultUCS;

private:
    // Needed because OnTransitionEnded is protected and the observer is not a derived class.
    friend class OrientrixTransitionShotObserver;
    void CopyState(const Orientrix& other);
    template <class Call>
    void NotifyObservers(Call call);
    void ApplyLocationAndSize();
    void WatchTransition();
    void DetachFromShot();

    // The shot this cube's observer is attached to, so that a cube destroyed
    // while it runs can detach first.
    const Shot* watchedShot = nullptr;
};

} // namespace Orbwell
