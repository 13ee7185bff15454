// Drawing and picking of the orientation cube. Picking sends the same shapes
// as drawing to the renderer's selection, each tagged with its part number.
#include "ViewNavigation/Orientrix.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

namespace {

// Turns the cube's state into shapes and sends them to the screen or to the renderer's selection,
// as a `select` flag decides at the last step. DrawGeometry and GetSelectionGeometry share one
// perspective camera, DrawOverlay and GetSelectionOverlay a flat one in viewport coordinates, so
// what is picked lines up with what is seen. A part's direction becomes a box in GetPartBound and
// then vertices in GetPartVertexArray. Two pieces of state link the steps: faceArrowPicked, filled
// while faces are sent for picking, and faceArrowsShown, which lets the rotate arrows appear after
// a face arrow was sent.
constexpr double kFaceAxisEps = 1.1920929e-7;

// Where each face's image sits in the vertical strip of six.
struct AtlasRow {
    // Sign and offset for each texture axis. For u, {1, 0} keeps the value and {-1, 1} mirrors it
    // to 1 - tu; ov counts in rows of the strip and is divided by 6 later.
    double su, sv, ou, ov;
};
// Indexed by 2 * axis + side, so the order is -x, +x, -y, +y, -z, +z. In the first entry v runs
// from 5/6 at tv = 0 down to 4/6 at tv = 1. The ov values 1 to 6 occur once each, so no two faces
// share an image.
const AtlasRow kAtlas[6] = {
    {1, -1, 0, 5}, {-1, -1, 1, 6}, {-1, -1, 1, 2}, {1, -1, 0, 1}, {-1, -1, 1, 3}, {1, -1, 0, 4},
};

// A is the half size up to the inner side of the parts, A + W the plane of their outer sides, and
// h lies C beyond that. With A = 1, W = 0.1 and C = 0.05 the surface is at 1.1 and h is 1.15. The
// later examples use these sizes.
struct Metrics {
    double A, W, C, h;
};

Metrics CubeMetrics(const OrientrixParameters& p)
{
    const double A = p.innerHalfSize, W = p.edgeWidth, C = p.partInset;
    return {A, W, C, A + W + C};
}

// `rgb` must point to three floats. The texture number is cast to TextureID without a range check.
Renderer::MaterialParams Material(const float* rgb, double alpha, int texture, int mode, double lineWidth)
{
    Renderer::MaterialParams m;
    m.red = rgb[0];
    m.green = rgb[1];
    m.blue = rgb[2];
    m.alpha = float(alpha);
    m.texture = static_cast<TextureID>(texture);
    m.mode = mode;
    m.lineWidth = float(lineWidth);
    return m;
}

void SetColour(Renderer::MaterialParams& m, const float* rgb)
{
    m.red = rgb[0];
    m.green = rgb[1];
    m.blue = rgb[2];
}

void Put(float* out, const Vector3& v)
{
    v.ToArray(out);
}

} // namespace

// ---------------------------------------------------------------------------
// Cameras

void Orientrix::GetPerspectiveCamera(Box2& box, CameraParameters& camera, const Vector3& view,
                                     const Vector3& up) const
{
    const OrientrixParameters& p = parameters;
    const int s = screenSize;
    // With the compass on, the box and the camera distance below grow by the same factor, so the
    // cube keeps its pixel size and the ring gets the extra room. A size of 100 at scale 1.5 gives
    // a box of 150 seen from 1.5 times as far.
    const int b = p.showCompass ? int(float(s) * p.compassScale) : s;
    const double ax = double(anchorX) + p.marginX, ay = double(anchorY) + p.marginY;
    const double dx = directionX, dy = directionY;
    const int half = b / 2;
    // A direction of -1 mirrors the box about the anchor. With b = 100 and no offset, ax = 10 and
    // dx = 1 give 10 + 50 = 60, while ax = 790 and dx = -1 give 790 - 100 + 50 = 740. The box
    // corner is cut to whole pixels before half is added.
    const double cx = int((p.boxOffsetX * dx + (dx - 1.0) * 0.5) * b + ax) + half;
    const double cy = int((p.boxOffsetY * dy + (dy - 1.0) * 0.5) * b + ay) + half;
    box = Box2(Vector2(cx, cy), Vector2(half, half));
    const double distance = p.showCompass ? double(p.cameraDistance) * p.compassScale : double(p.cameraDistance);
    camera = CameraParameters();
    camera.target = Vector3();
    // The view vector points from the eye to the cube, so the eye sits on its negative side.
    // GetPartBound relies on the same sense to tell which sides face away.
    camera.position = -view * distance;
    camera.upVector = up;
    camera.fovLeft = camera.fovRight = camera.fovTop = camera.fovBottom = p.fieldOfView;
    camera.orthoWidth = camera.orthoHeight = 0.0;
}

void Orientrix::GetOverlayCamera(Box2& box, CameraParameters& camera, const Vector3& view, const Vector3& up) const
{
    const OrientrixParameters& p = parameters;
    const int s = screenSize;
    const int b = p.showCompass ? int(float(s) * p.compassScale) : s;
    const int half = b / 2;
    // Centred on the viewport, not on the cube: overlay shapes carry their own viewport positions,
    // built from the anchor.
    box = Box2(Vector2(viewportWidth / 2, viewportHeight / 2), Vector2(half, half));
    camera = CameraParameters();
    camera.target = Vector3();
    camera.position = -view * double(p.cameraDistance);
    camera.upVector = up;
    camera.fovLeft = camera.fovRight = camera.fovTop = camera.fovBottom = p.fieldOfView;
    camera.orthoWidth = camera.orthoHeight = 0.0;
}

// ---------------------------------------------------------------------------
// Shapes

void Orientrix::GetPartBound(const Vector3& v, const Vector3& d, bool enlarge, Vector3& min, Vector3& max) const
{
    const Metrics m = CubeMetrics(parameters);
    Vector3 e;
    if (enlarge) {
        // Edges and corners on the silhouette grow outward along the axis
        // that faces away, so they stay easy to hit.
        const Vector3 p(v.x * d.x, v.y * d.y, v.z * d.z);
        // A positive product means that side faces away from the eye. Edge (1, 1, 0) under view
        // (0.6, -0.8, 0) gives p = (0.6, -0.8, 0), so x grows by 3 * W * 0.6 = 1.8 W and y stays.
        // A face has a single nonzero product and meets none of these tests, as each needs two of
        // opposite sign.
        if ((p.x > 0 && p.y < 0) || (p.z < 0 && p.x > 0))
            e.x = 3.0 * m.W * d.x * std::fabs(p.x);
        if ((p.x < 0 && p.y > 0) || (p.y > 0 && p.z < 0))
            e.y = 3.0 * m.W * d.y * std::fabs(p.y);
        if ((p.y < 0 && p.z > 0) || (p.z > 0 && p.x < 0))
            e.z = 3.0 * m.W * d.z * std::fabs(p.z);
    }
    for (int k = 0; k < 3; ++k) {
        // Along an axis the part does not face, it stops C short of A on both ends, here at -0.95
        // and 0.95. Its neighbour starts at 1, which leaves a groove between them.
        if (d[k] == 0) {
            min[k] = m.C - m.A;
            max[k] = m.A - m.C;
        } else {
            const double inner = d[k] * m.A;
            const double outer = d[k] * (m.A + m.W) + e[k];
            // For a direction of -1 the outer value is the smaller one, so the two are sorted to
            // keep min below max.
            min[k] = std::fmin(inner, outer);
            max[k] = std::fmax(inner, outer);
        }
    }
}

void Orientrix::GetPartVertexArray(const Vector3& min, const Vector3& max, bool outlineCoordinates,
                                   float* vertices, float* texCoords, int& count) const
{
    const Metrics m = CubeMetrics(parameters);
    // Built from the same sum as the outer side in GetPartBound, so the two compare equal and an
    // unenlarged side is not lost to rounding.
    const double surface = m.A + m.W;
    const double f = 2.0 * m.h;
    // Corner order of a side in its (a, b) axes: the min side and the max
    // side wind opposite ways so both face outward.
    static const int kMinSide[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const int kMaxSide[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const float kOutline[4][2] = {{0, 0}, {1, 0}, {0, 0}, {1, 0}};
    count = 0;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const double c = side == 0 ? min[k] : max[k];
            // Drops sides that lie inside the cube. A face part keeps one side, an edge two and a
            // corner three; the outline box at h keeps all six, which is the 24 vertices the
            // buffers are sized for.
            if (std::fabs(c) < surface)
                continue;
            // Even numbers are min sides and odd ones max sides, matching the order of kAtlas.
            const int face = 2 * k + side;
            const AtlasRow& atlas = kAtlas[face];
            for (int corner = 0; corner < 4; ++corner) {
                const int* pick = side == 0 ? kMinSide[corner] : kMaxSide[corner];
                Vector3 p;
                p[k] = c;
                p[a] = pick[0] ? max[a] : min[a];
                p[b] = pick[1] ? max[b] : min[b];
                Put(vertices + 3 * count, p);
                float* t = texCoords + 2 * count;
                if (outlineCoordinates) {
                    t[0] = kOutline[corner][0];
                    t[1] = kOutline[corner][1];
                } else {
                    // x faces: u from z, v from y; y faces: u from z, v from x;
                    // z faces: u from x, v from y.
                    const int uAxis = k == 2 ? 0 : 2;
                    const int vAxis = k == 1 ? 0 : 1;
                    // Positions are scaled against the whole cube from -h to h, so each part shows
                    // its own slice of the face image and the slices join up. The face part spans
                    // -0.95 to 0.95, which becomes 0.95 / 2.3 + 0.5, about 0.087 to 0.913.
                    const double tu = p[uAxis] / f + 0.5, tv = p[vAxis] / f + 0.5;
                    t[0] = float(tu * atlas.su + atlas.ou);
                    t[1] = float((tv * atlas.sv + atlas.ov) / 6.0);
                }
                ++count;
            }
        }
    }
}

void Orientrix::DrawVertexArray(int count, const float* vertices, const float* texCoords,
                                const Renderer::MaterialParams& material, bool select, int id) const
{
    if (!renderer || count <= 0)
        return;
    // Both branches receive the same vertices; this is where drawing and picking part ways.
    if (select)
        renderer->RenderSelectionGeometry(unsigned(count), vertices, id);
    else if (id < 30) // the ring sectors are only ever picked
        renderer->RenderGeometry(unsigned(count), vertices, texCoords, &material);
}

void Orientrix::DrawBox(const Renderer::MaterialParams& material, const Vector3& min, const Vector3& max,
                        bool outlineCoordinates, bool select, int id)
{
    float vertices[6 * 4 * 3];
    float texCoords[6 * 4 * 2];
    int count = 0;
    GetPartVertexArray(min, max, outlineCoordinates, vertices, texCoords, count);
    DrawVertexArray(count, vertices, texCoords, material, select, id);
}

void Orientrix::DrawCubePart(const Renderer::MaterialParams& material, const Vector3& view,
                             const Vector3& direction, bool select, int id)
{
    Vector3 min, max;
    // Passing `select` as `enlarge` makes the pick box larger than the drawn one for edges and
    // corners on the silhouette.
    GetPartBound(view, direction, select, min, max);
    DrawBox(material, min, max, false, select, id);
    // The arrow gets the same id as its box, so a hit on it reports the face. The direction is
    // normalised here because the arrow test needs a length of exactly 1, while the box needs
    // whole components.
    DrawBoxArrow(material, view, Normalized(direction), select, id);
}

// Sends the arrow without its box, so that arrows can be outlined after the body has been drawn.
void Orientrix::DrawArrowPart(const Renderer::MaterialParams& material, const Vector3& view,
                              const Vector3& direction, bool select, int id)
{
    DrawBoxArrow(material, view, Normalized(direction), select, id);
}

void Orientrix::DrawBoxArrow(const Renderer::MaterialParams& material, const Vector3& v, const Vector3& n,
                             bool select, int id)
{
    // Applies to picking as well, so an arrow that is not shown cannot be hit.
    if (!mouseInRegion && !dragActive)
        return;
    int axes = 0;
    for (int k = 0; k < 3; ++k) {
        if (n[k] == 0)
            continue;
        // Lets only faces through: an edge such as (1, 1, 0) has components of about 0.71 once
        // normalised and leaves here.
        if (std::fabs(n[k]) != 1.0)
            return;
        ++axes;
    }
    if (axes != 1)
        return;
    // Skips the face seen head-on and the one behind it, so at most four arrows remain. For these
    // two the cross product below would be nearly zero and give no usable direction. The tolerance
    // amounts to an angle of about 0.03 degrees.
    if (std::fabs(1.0 - n.Dot(v)) <= kFaceAxisEps || std::fabs(1.0 - (-n).Dot(v)) <= kFaceAxisEps)
        return;
    // Arrows show only while the view looks straight at a face.
    bool onFaceAxis = false;
    for (int k = 0; k < 6 && !onFaceAxis; ++k)
        onFaceAxis = std::fabs(1.0 - partDirections[k].Dot(v)) <= kFaceAxisEps;
    if (!onFaceAxis)
        return;
    // Perpendicular to both the view and the face normal, so the arrow lies flat towards the
    // viewer.
    const Vector3 l = Normalized(v.Cross(n));
    const Metrics m = CubeMetrics(parameters);
    const double g = parameters.faceArrowSize, gap = parameters.faceArrowGap;
    Vector3 p[4];
    // A triangle whose tip p[1] points at the cube. With g = 0.1 and gap = 0.05 it reaches from
    // 1.2 to 1.3 along the normal and 0.1 to either side. The first point is repeated because four
    // vertices are sent.
    if (!select) {
        const double q = m.h + gap;
        p[0] = n * (q + g) + l * g;
        p[1] = n * q;
        p[2] = n * (q + g) - l * g;
        p[3] = p[0];
    } else {
        // The pick shape is a rectangle around the triangle, starting at h without the gap. With
        // the same numbers it covers 1.15 to 1.45 and 0.2 to either side, twice the drawn width.
        const double far = m.h + 2.5 * g + gap;
        p[0] = n * m.h + l * (2.0 * g);
        p[1] = n * far + l * (2.0 * g);
        p[2] = n * far - l * (2.0 * g);
        p[3] = n * m.h - l * (2.0 * g);
        if (id >= 0 && id < 6)
            faceArrowPicked[id] = true;
    }
    float vertices[12];
    for (int i = 0; i < 4; ++i)
        Put(vertices + 3 * i, p[i]);
    const float sixth = float(1.0 / 6.0);
    const float texCoords[8] = {0.1f, 0.1f, 0.1f, sixth, 0.9f, sixth, 0.9f, 0.1f};
    DrawVertexArray(4, vertices, texCoords, material, select, id);
    // Set for drawing and picking alike, and only after every early return above, so the rotate
    // arrows appear only if a face arrow was really sent.
    faceArrowsShown = true;
}

void Orientrix::DrawQuad(const Renderer::MaterialParams& material, const Vector3& c, const Vector3& U,
                         const Vector3& V, const Vector2& t0, const Vector2& t1, bool select, int id)
{
    // The corners run around the quad, so negating one of the two axes reverses the winding and
    // shows the other side.
    float vertices[12];
    Put(vertices + 0, c - U - V);
    Put(vertices + 3, c + U - V);
    Put(vertices + 6, c + U + V);
    Put(vertices + 9, c - U + V);
    const float texCoords[8] = {float(t0.x), float(t0.y), float(t1.x), float(t0.y),
                                float(t1.x), float(t1.y), float(t0.x), float(t1.y)};
    DrawVertexArray(4, vertices, texCoords, material, select, id);
}

void Orientrix::DrawCompassPart(const Renderer::MaterialParams& material, const Vector3& view,
                                const Vector3& direction, int part, bool select)
{
    (void)view;
    if (!renderer || !cameraOperations)
        return;
    const OrientrixParameters& p = parameters;
    const Metrics m = CubeMetrics(p);
    double e = 0.05;
    Vector3 d = direction;
    // Sectors use a smaller quad, and their direction is scaled to move them to another radius
    // than the letters.
    if (part >= 30) {
        e = 0.0325;
        d = d * p.compassSectorScale;
    }
    const Quaternion R(Vector3(0, 1, 0), (double(p.compassAngleOffset) + 90.0) * Math::DEG_TO_RAD);
    // The quad's half size is part of the distance, so a letter straight along an axis keeps its
    // inner edge at h + compassLetterDistance whatever its size. The second term lowers it below
    // the cube.
    Vector3 c1 = R.Rotate(d) * (e + m.h + p.compassLetterDistance) + Vector3(0, -(m.h + p.groundOffset), 0);
    Vector3 U = R.Rotate(Vector3(1, 0, 0)) * e;
    Vector3 V = R.Rotate(Vector3(0, 0, 1)) * e;
    // The texture holds four rows: part 29 uses v from 0 to 1/4, part 26 from 3/4 to 1. Sectors
    // get values below 0, which go unused because they are not drawn.
    const Vector2 t0(0.0, (29.0 - part) / 4.0), t1(1.0, (30.0 - part) / 4.0);
    // The ring is drawn 0.0005 below ground level, between this copy at 0.001 and the upper one at
    // 0. Each side of the ring thus has a letter in front of it. The offset is taken before the
    // conversion so that it follows the cube's own down axis.
    Vector3 c2 = c1 - Vector3(0, 0.001, 0);
    if (!cameraOperations->GetApplicationParameters().useWorldCoordinates) {
        ConvertVectorsToWorldSpace(c1, U, V);
        ConvertVectorToWorldSpace(c2);
    }
    DrawQuad(material, c1, U, V, t0, t1, select, part);
    // The negated V turns this copy to face down, for views from below.
    DrawQuad(material, c2, U, -V, t0, t1, select, part);
}

void Orientrix::DrawOverlayPart(const Renderer::MaterialParams& material, int part, bool select)
{
    const OrientrixParameters& p = parameters;
    // These tests come before the `select` branch, so a hidden button cannot be picked and none
    // reacts during a drag.
    if (!cameraOperations || !renderer || !p.showOverlayParts || dragActive)
        return;
    if (!p.alwaysShowOverlay && !mouseInRegion && proximity < 0.0001f)
        return;
    const bool locked = cameraOperations->GetApplicationParameters().lockToSelection;
    const double s = screenSize;
    const double ax = double(anchorX) + p.marginX, ay = double(anchorY) + p.marginY;
    const double dx = directionX, dy = directionY;
    float vertices[12] = {};
    float texCoords[8];
    auto set = [&](int i, double x, double y, float u, float v) {
        vertices[3 * i] = float(x);
        vertices[3 * i + 1] = float(y);
        vertices[3 * i + 2] = 0.0f;
        texCoords[2 * i] = u;
        texCoords[2 * i + 1] = v;
    };
    // Both rotate arrows are quarters of one square with side F at the anchor corner. They share
    // the line from the corner to the square's centre; one has its base along x, the other along
    // y.
    const double F = s * p.rotateArrowsSize;
    double X = 0, Y = 0, r = 0;
    switch (part) {
    case RotateCounterClockwise:
        if (!faceArrowsShown)
            return;
        set(0, ax, ay, 1, 0);
        set(1, ax + dx * F / 2, ay + dy * F / 2, 0.5f, 0.5f);
        set(2, ax + dx * F, ay, 0, 0);
        set(3, ax, ay, 1, 0);
        break;
    case RotateClockwise:
        if (!faceArrowsShown)
            return;
        set(0, ax, ay, 1, 0);
        set(1, ax, ay + dy * F, 1, 1);
        set(2, ax + dx * F / 2, ay + dy * F / 2, 0.5f, 0.5f);
        set(3, ax, ay, 1, 0);
        break;
    case Home:
        if (!p.showHomeButton)
            return;
        // While locked, the lock indicator takes the usual home position, so the home button moves
        // to its own locked one.
        if (locked) {
            X = p.showCompass ? p.homeButtonLockedCompassX : p.homeButtonLockedX;
            Y = p.showCompass ? p.homeButtonLockedCompassY : p.homeButtonLockedY;
        } else {
            X = p.showCompass ? p.homeButtonCompassX : p.homeButtonX;
            Y = p.showCompass ? p.homeButtonCompassY : p.homeButtonY;
        }
        r = p.homeButtonSize * s / 2;
        break;
    case LockToSelection:
        if (!locked)
            return;
        X = p.showCompass ? p.homeButtonCompassX : p.homeButtonX;
        Y = p.showCompass ? p.homeButtonCompassY : p.homeButtonY;
        r = p.lockIndicatorSize * s / 2;
        break;
    case ContextMenu:
        X = p.showCompass ? p.menuButtonCompassX : p.menuButtonX;
        Y = p.showCompass ? p.menuButtonCompassY : p.menuButtonY;
        // The pick square is twice the drawn one: easier to hit.
        r = select ? p.menuButtonSize * s : p.menuButtonSize * s / 2;
        break;
    default:
        return;
    }
    if (part >= Home) {
        // X and Y are fractions of the cube size, and r is half the button's side. A size of 100
        // with homeButtonSize 0.2 gives r = 10, a square of 20 pixels.
        const double x = ax + dx * s * X, y = ay + dy * s * Y;
        set(0, x - r, y - r, 0, 1);
        set(1, x - r, y + r, 0, 0);
        set(2, x + r, y + r, 1, 0);
        set(3, x + r, y - r, 1, 1);
    }
    // Bypasses DrawVertexArray because the ids here are OverlayPart values, not cube part numbers.
    // A renderer is already known to exist from the first test.
    if (select)
        renderer->RenderSelectionGeometry(4, vertices, part);
    else
        renderer->RenderGeometry(4, vertices, texCoords, &material);
}

void Orientrix::DrawUCSMenu(DynamicIcon2D* label, int id, bool select)
{
    const OrientrixParameters& p = parameters;
    if (!p.showUCSMenu || !label || !renderer)
        return;
    const double s = screenSize;
    double X = p.showCompass ? p.ucsMenuCompassX : p.ucsMenuX;
    double Y = p.showCompass ? p.ucsMenuCompassY : p.ucsMenuY;
    if (p.location == OrientrixParameters::BottomRight || p.location == OrientrixParameters::BottomLeft)
        Y *= 0.925;
    const double ax = double(anchorX) + p.marginX, ay = double(anchorY) + p.marginY;
    const double dx = directionX, dy = directionY;
    // The label is moved by half its height away from the anchor side, so its near edge, not its
    // middle, lies at the given offset.
    const Vector2 centre(ax + dx * s * X, ay + dy * s * Y + dy * label->GetHeight() / 2);
    label->SetPosition(centre);
    label->SetOpacity(opacity);
    if (select) {
        // The pick rectangle is taken from the label's own size, so it follows the width of the
        // text.
        const double hw = label->GetWidth() / 2, hh = label->GetHeight() / 2;
        const float vertices[12] = {float(centre.x - hw), float(centre.y - hh), 0.0f,
                                    float(centre.x + hw), float(centre.y - hh), 0.0f,
                                    float(centre.x + hw), float(centre.y + hh), 0.0f,
                                    float(centre.x - hw), float(centre.y + hh), 0.0f};
        renderer->RenderSelectionGeometry(4, vertices, id);
    } else {
        renderer->RenderDynamicIcon2D(label);
    }
}

// ---------------------------------------------------------------------------
// Passes

void Orientrix::DrawGeometry(const Vector3& view, const Vector3& up)
{
    const OrientrixParameters& p = parameters;
    if (!renderer || !cameraOperations || !p.visible)
        return;
    // During a drag or with interaction disabled no part takes the hover colour, and the body loop
    // draws it like the others.
    const bool hover = p.highlightHoveredPart && !dragActive && !p.interactionDisabled;
    bool closest = p.highlightClosestPart;
    Box2 box;
    CameraParameters camera;
    GetPerspectiveCamera(box, camera, view, up);
    // On failure the method leaves without EndRender, which is paired only with a successful
    // begin.
    if (!renderer->BeginRender(box, camera, Renderer::Camera3D))
        return;
    const Metrics m = CubeMetrics(p);
    const double alpha = opacity;
    const double lineWidth = screenSize * 0.01;
    // highlightedPart can also name a letter, which has no box, so it is checked before steps 2
    // and 9 use it for a cube part.
    const bool highlightValid = highlightedPart >= 0 && highlightedPart < GeometryPartCount;

    // 1. The body, leaving out the parts drawn in their own colours below.
    bool skipped[GeometryPartCount] = {};
    Renderer::MaterialParams body = Material(p.faceColor, alpha, 0, 0, lineWidth);
    for (int i = 0; i < GeometryPartCount; ++i) {
        skipped[i] = (hover && i == highlightedPart) || (closest && i == closestPart);
        if (!skipped[i])
            DrawCubePart(body, view, partDirections[i], false, -1);
    }
    // 2. The hovered part.
    if (hover && highlightValid) {
        const Renderer::MaterialParams hovered = Material(p.hoverColor, alpha, 0, 0, lineWidth);
        DrawCubePart(hovered, view, partDirections[highlightedPart], false, -1);
        // A part both hovered and closest keeps the hover colour; otherwise step 3 would paint the
        // tint over it.
        if (closest && closestPart == highlightedPart)
            closest = false;
    }
    // 3. The part facing the viewer, tinted more as the pointer comes near.
    if (closest && closestPart >= 0 && closestPart < GeometryPartCount) {
        // At least half of the closest colour is always mixed in. Proximity 0.2 at full opacity is
        // raised to 0.5, while 0.8 stays and mixes 20 percent face colour with 80 percent closest
        // colour.
        double t = proximity * alpha;
        t = Math::Clamp(t, 0.5, 1.0);
        float tint[3];
        for (int c = 0; c < 3; ++c)
            tint[c] = float(p.faceColor[c] * (1.0 - t) + p.closestColor[c] * t);
        DrawCubePart(Material(tint, alpha, 0, 0, lineWidth), view, partDirections[closestPart], false, -1);
    }
    // 4. Shadow.
    {
        const float black[3] = {0, 0, 0};
        // The shadow reaches past the cube by the margin on each side and lies groundOffset below
        // the outline box.
        const double extent = m.h + p.shadowMargin;
        DrawQuad(Material(black, p.shadowOpacity * alpha, 3, 4, lineWidth), Vector3(0, -(m.h + p.groundOffset), 0),
                 Vector3(extent, 0, 0), Vector3(0, 0, extent), Vector2(0, 0), Vector2(1, 1), false, -1);
    }
    if (p.showCompass) {
        // 5. Compass ring, both sides.
        const float white[3] = {1, 1, 1};
        const bool onSector = hoveredPart >= 30 && hoveredPart <= 57 && !IsMouseOnOverlayPart();
        const Renderer::MaterialParams ring = Material(white, p.compassOpacity * alpha, onSector ? 5 : 4, 0, lineWidth);
        const double r = p.compassRingMargin + m.h;
        // Slightly below the upper letters and above the lower ones, so that ring and letters do
        // not share a plane.
        Vector3 c(0, -(m.h + p.groundOffset + 0.0005), 0), U(r, 0, 0), V(0, 0, r);
        if (!cameraOperations->GetApplicationParameters().useWorldCoordinates)
            ConvertVectorsToWorldSpace(c, U, V);
        DrawQuad(ring, c, U, V, Vector2(0, 0), Vector2(1, 1), false, -1);
        // The negated U reverses the winding, so the ring is seen from below as well.
        DrawQuad(ring, c, -U, V, Vector2(0, 0), Vector2(1, 1), false, -1);
        // 6. Letters, the highlighted one again in the highlight colour.
        Renderer::MaterialParams letters = Material(p.outlineColor, alpha, 6, 0, lineWidth);
        // With interaction disabled the highlighted letter is drawn here in the normal colour,
        // since the block below then skips it.
        for (int letter = 26; letter <= 29; ++letter)
            if (letter != highlightedPart || p.interactionDisabled)
                DrawCompassPart(letters, view, partDirections[letter], letter, false);
        if (highlightedPart >= 26 && highlightedPart <= 29 && !p.interactionDisabled) {
            SetColour(letters, p.highlightOutlineColor);
            DrawCompassPart(letters, view, partDirections[highlightedPart], highlightedPart, false);
        }
    }
    // 7. Outline box; untextured while the view is on a part's axis.
    Renderer::MaterialParams outline = Material(p.outlineColor, alpha, ViewOnPartAxis() ? TextureNone : 2, 3, lineWidth);
    DrawBox(outline, Vector3(-m.h, -m.h, -m.h), Vector3(m.h, m.h, m.h), true, false, -1);
    // 8. Face arrows.
    outline.lineWidth = 1.0f;
    // Parts set aside in step 1 are left out here as well; the hovered one gets its arrow outline
    // in step 9.
    for (int i = 0; i < GeometryPartCount; ++i)
        if (!skipped[i])
            DrawArrowPart(outline, view, partDirections[i], false, -1);
    outline.lineWidth = float(lineWidth);
    // 9. Outline of the hovered part.
    if (hover && highlightValid)
        DrawCubePart(Material(p.highlightOutlineColor, alpha, TextureNone, 3, lineWidth), view,
                     partDirections[highlightedPart], false, -1);
    // 10. Face labels.
    if (p.showFaceLabels && screenSize != p.tinySize) {
        const Renderer::MaterialParams labels = Material(p.labelColor, p.labelOpacity * alpha, 1, 2, lineWidth);
        // Runs over edges and corners too, because a label may extend beyond the face part and
        // each part carries only its own slice of the image.
        for (int i = 0; i < GeometryPartCount; ++i)
            DrawCubePart(labels, view, partDirections[i], false, -1);
    }
    renderer->EndRender();
}

void Orientrix::DrawOverlay(const Vector3& view, const Vector3& up)
{
    if (!renderer)
        return;
    Box2 box;
    CameraParameters camera;
    GetOverlayCamera(box, camera, view, up);
    if (!renderer->BeginRender(box, camera, Renderer::Overlay2D))
        return;
    const float white[3] = {1, 1, 1};
    // The buttons fade in as the pointer approaches. The coordinate-system label follows opacity
    // alone.
    const double faded = double(opacity) * proximity;
    Renderer::MaterialParams m = Material(white, faded, 7, 6, 1.0);
    const int hovered = hoveredOverlayPart;
    m.texture = static_cast<TextureID>(hovered == Home ? 8 : 7);
    DrawOverlayPart(m, Home, false);
    m.texture = static_cast<TextureID>(hovered == LockToSelection ? 10 : 9);
    DrawOverlayPart(m, LockToSelection, false);
    if (hovered == ContextMenu) {
        m.texture = static_cast<TextureID>(12);
        // The hovered menu button is shown at full strength even if the rest is still faint.
        m.alpha = 1.0f;
    } else {
        m.texture = static_cast<TextureID>(11);
    }
    DrawOverlayPart(m, ContextMenu, false);
    // One material is reused for all buttons, so the fade has to be restored after the menu button
    // may have changed it.
    m.alpha = float(faded);
    // One texture covers both arrows, each mapped to its own quarter, so hovering either swaps the
    // image for the two together.
    m.texture = static_cast<TextureID>(hovered == RotateCounterClockwise ? 14 : hovered == RotateClockwise ? 15 : 13);
    DrawOverlayPart(m, RotateCounterClockwise, false);
    DrawOverlayPart(m, RotateClockwise, false);
    DrawUCSMenu(hovered == UCSMenu ? ucsMenuLabelHighlighted : ucsMenuLabel, -1, false);
    renderer->EndRender();
}

// ---------------------------------------------------------------------------
// Picking

int Orientrix::GetSelectionGeometry(const Vector3& view, const Vector3& up, const Vector2& point)
{
    if (!renderer || !cameraOperations)
        return -1;
    // Clears the marks of the previous pick; a stale one would let a plain face hit end the search
    // at step 1.
    for (bool& picked : faceArrowPicked)
        picked = false;
    Box2 box;
    CameraParameters camera;
    GetPerspectiveCamera(box, camera, view, up);
    const CameraParameters& host = cameraOperations->GetCameraParameters();
    const ApplicationParameters& app = cameraOperations->GetApplicationParameters();
    // Seen from below, the ring lies between the eye and the cube, so letters are tried first.
    // From above the cube is in front and goes first.
    const bool lookingUp = Normalized(host.target - host.position).Dot(Normalized(app.ucsUpDirection)) > 0;
    const Renderer::MaterialParams none;

    // Reads the result before another pass begins, since each result decides whether the next pass
    // is needed.
    auto pass = [&](auto shapes) {
        renderer->BeginSelection(point, box, camera, Renderer::Camera3D);
        shapes();
        renderer->EndSelection();
        return renderer->GetSelection();
    };
    auto letters = [&]() {
        for (int letter = 26; letter <= 29; ++letter)
            DrawCompassPart(none, view, partDirections[letter], letter, true);
    };

    // 1. Faces with their arrows: an arrow hit names its face.
    int hit = pass([&]() {
        for (int i = 0; i < 6; ++i)
            DrawCubePart(none, view, partDirections[i], true, i);
    });
    // Facing a side straight on, the faces with arrows are edge-on or hidden, so a hit on one
    // means its arrow. The front face has no mark and goes on to step 3, where edges and corners
    // can win over it.
    if (hit >= 0 && hit < 6 && faceArrowPicked[hit])
        return hit;
    // 2. Letters seen from below come before the cube.
    if (lookingUp && parameters.showCompass && !IsMouseOnOverlayPart()) {
        hit = pass(letters);
        if (hit != -1)
            return hit;
    }
    // 3. Every part.
    hit = pass([&]() {
        for (int i = 0; i < GeometryPartCount; ++i)
            DrawCubePart(none, view, partDirections[i], true, i);
    });
    // With facesOnly, a hit on an edge or corner is dropped rather than mapped to a face, and the
    // search goes on to the compass.
    if (hit != -1 && !(parameters.facesOnly && hit > 5))
        return hit;
    // 4. Letters seen from above.
    if (!lookingUp) {
        if (!parameters.showCompass)
            return -1;
        if (!IsMouseOnOverlayPart()) {
            hit = pass(letters);
            if (hit != -1)
                return hit;
        }
    }
    // 5. Ring sectors.
    if (!parameters.showCompass || IsMouseOnOverlayPart())
        return -1;
    // Sectors come last, so they take only points that neither the cube nor a letter has claimed.
    // This result is returned as it is, including -1.
    return pass([&]() {
        for (int sector = 30; sector < PartCount; ++sector)
            DrawCompassPart(none, view, partDirections[sector], sector, true);
    });
}

int Orientrix::GetSelectionOverlay(const Vector3& view, const Vector3& up, const Vector2& point)
{
    if (!renderer)
        return -1;
    Box2 box;
    CameraParameters camera;
    GetOverlayCamera(box, camera, view, up);
    // Picking ignores the material, so a default one is enough.
    const Renderer::MaterialParams none;
    renderer->BeginSelection(point, box, camera, Renderer::Overlay2D);
    for (int part = 0; part <= ContextMenu; ++part)
        DrawOverlayPart(none, part, true);
    // Sent separately because its size comes from the label, not from the fixed button sizes. A
    // null label sends nothing.
    DrawUCSMenu(ucsMenuLabel, UCSMenu, true);
    renderer->EndSelection();
    return renderer->GetSelection();
}

} // namespace Orbwell
