/*
 * Implements the host-independent half of the renderer: use counts for textures and string
 * pictures, ray picking on quads, and delayed pointer shapes. Users only raise or lower counts;
 * ApplyTextureUsage later turns them into loading, unloading and destruction. Picking runs as
 * BeginSelection, any number of RenderSelectionGeometry calls, then GetSelection, with ray and
 * nearest hit kept in the object. The pure virtual operations of the host do the actual work.
 */
#include "ViewNavigation/Renderer.h"

#include "ViewNavigation/Icons.h"

#include <cmath>

namespace Orbwell {

Renderer::~Renderer() = default;

// Use counts survive this call, so a later ApplyTextureUsage loads again the textures that still
// have users.
void Renderer::ReleaseResources()
{
    for (auto& [id, loaded] : textureLoaded)
        if (loaded) {
            loaded = false;
            UnloadTexture(id);
        }
    for (auto& [id, picture] : stringTextures)
        if (picture)
            DestroyDynamicIcon(picture);
    stringTextures.clear();
}

// ---------------------------------------------------------------------------
// Texture and string-picture counting

void Renderer::IncrementTextureUsage(TextureID id)
{
    if (id == TextureNone)
        return;
    auto it = textureUsage.find(id);
    if (it == textureUsage.end()) {
        textureUsage[id] = 1;
        // The entry starts as not loaded; the texture is fetched at the next ApplyTextureUsage.
        textureLoaded[id] = false;
    } else {
        ++it->second;
    }
}

// Stops at zero, so a surplus release cannot cancel a later user. Nothing is unloaded here.
void Renderer::DecrementTextureUsage(TextureID id)
{
    if (id == TextureNone)
        return;
    auto it = textureUsage.find(id);
    if (it != textureUsage.end() && it->second > 0)
        --it->second;
}

void Renderer::WantTexture(TextureID id, bool want)
{
    if (want)
        IncrementTextureUsage(id);
    else
        DecrementTextureUsage(id);
}

// Unloads before it loads, so textures no longer used make room for the new ones. Until this runs,
// a texture whose count fell to zero and rose again is simply kept.
void Renderer::ApplyTextureUsage()
{
    for (const auto& [id, usage] : textureUsage)
        if (usage == 0 && textureLoaded[id]) {
            textureLoaded[id] = false;
            UnloadTexture(id);
        }
    for (auto it = stringTextures.begin(); it != stringTextures.end();) {
        if (stringTextureUsage[it->first] == 0) {
            DynamicIcon2D* picture = it->second;
            DestroyDynamicIcon(picture);
            // Taking the iterator that erase returns is needed, since the erased one is no longer
            // valid.
            it = stringTextures.erase(it);
        } else {
            ++it;
        }
    }
    // The result of LoadTexture is stored, so a texture that failed stays marked as not loaded and
    // is tried again at the next call.
    for (const auto& [id, usage] : textureUsage)
        if (usage > 0 && !textureLoaded[id])
            textureLoaded[id] = LoadTexture(id);
}

// The renderer keeps ownership of the picture; callers pair each successful call with
// ReleaseStringTexture and must not destroy it themselves.
DynamicIcon2D* Renderer::GetStringTexture(StringID id)
{
    if (id == StringNone)
        return nullptr;
    const auto it = stringTextures.find(id);
    if (it != stringTextures.end()) {
        ++stringTextureUsage[id];
        return it->second;
    }
    DynamicIcon2D* picture = nullptr;
    // The number range decides the style of picture. Numbers in the gaps, such as 43 to 46, get no
    // picture and yield null.
    const int n = int(id);
    if (n >= 0 && n <= 27)
        picture = CreateTooltipByID(n);
    else if ((n >= 28 && n <= 38) || n == 99 || n == 100)
        picture = CreateMessageHUDByID(n);
    else if (n >= 39 && n <= 42)
        picture = CreatePivotLabelByID(n);
    else if (n >= 47 && n <= 57)
        picture = CreateTooltipHUDByID(n);
    else if (n >= 58 && n <= 66)
        picture = CreateMiniWheelLabelByID(n);
    // A failure is neither stored nor counted, so the next request tries again.
    if (!picture)
        return nullptr;
    stringTextures[id] = picture;
    stringTextureUsage[id] = 1;
    return picture;
}

// Only lowers the count. The picture lives until ApplyTextureUsage, so asking for it again before
// then reuses it.
DynamicIcon2D* Renderer::ReleaseStringTexture(StringID id)
{
    if (id == StringNone)
        return nullptr;
    auto it = stringTextureUsage.find(id);
    if (it != stringTextureUsage.end() && it->second > 0)
        --it->second;
    return nullptr;
}

DynamicIcon2D* Renderer::WantStringTexture(StringID id, bool want)
{
    return want ? GetStringTexture(id) : ReleaseStringTexture(id);
}

DynamicIcon2D* Renderer::CreateTooltipByID(int stringID)
{
    // The temporary string lives until the end of this statement, so its characters are valid only
    // during the call.
    return CreateTooltip(GetString(StringID(stringID)).c_str());
}

DynamicIcon2D* Renderer::CreateTooltipHUDByID(int stringID)
{
    return CreateTooltipHUD(GetString(StringID(stringID)).c_str());
}

DynamicIcon2D* Renderer::CreateMessageHUDByID(int stringID)
{
    return CreateMessageHUD(GetString(StringID(stringID)).c_str());
}

DynamicIcon2D* Renderer::CreatePivotLabelByID(int stringID)
{
    return CreatePivotLabel(GetString(StringID(stringID)).c_str());
}

DynamicIcon2D* Renderer::CreateMiniWheelLabelByID(int stringID)
{
    return CreateMiniWheelLabel(GetString(StringID(stringID)).c_str());
}

// ---------------------------------------------------------------------------
// Picking the library's own geometry

bool Renderer::BeginSelection(const Vector2& point, const Box2& viewport, const CameraParameters& camera,
                              RenderMode mode)
{
    // Reset before the mode is checked, so a refused mode also leaves no old selection behind.
    closestHit = Math::MAX_VALUE;
    selection = -1;
    if (mode == Overlay2D) {
        // The ray starts at z = -1 and runs along z, so overlay geometry at z = 0 is hit at t = 1.
        pickOrigin = Vector3(point.x, point.y, -1.0);
        pickDirection = Vector3(0.0, 0.0, 1.0);
        return true;
    }
    if (mode != Camera3D)
        return false;
    // Maps the viewport to -1 to 1: with centre 100 and half size 50, x = 125 gives 0.5.
    const double nx = (point.x - viewport.center.x) / viewport.halfSize.x;
    const double ny = (point.y - viewport.center.y) / viewport.halfSize.y;
    const Vector3 F = camera.target - camera.position;
    Vector3 R = F.Cross(camera.upVector);
    Vector3 T = R.Cross(F);
    const double D = F.Length();
    const double rad = Math::DEG_TO_RAD;
    // Half the width of the view at the target's distance. The larger half angle is used for both
    // sides, so the picking frustum is symmetric.
    const double h = D * std::fmax(std::tan(camera.fovRight * rad), std::tan(camera.fovLeft * rad));
    const double v = D * std::fmax(std::tan(camera.fovTop * rad), std::tan(camera.fovBottom * rad));
    pickOrigin = camera.position;
    pickDirection = F + R.Normalize() * (h * nx) + T.Normalize() * (v * ny);
    // With unit length, t in the hit test is the distance from the eye.
    pickDirection.Normalize();
    return true;
}

bool Renderer::EndSelection()
{
    return true;
}

// Takes four vertices of three floats for each quad and ignores an incomplete rest. Quads sharing
// an id act as one pickable part, and the nearest hit since BeginSelection wins.
bool Renderer::RenderSelectionGeometry(unsigned int vertexCount, const float* vertices, int id)
{
    // Möller-Trumbore test: t is the distance along the ray, while u and w are the weights of the
    // second and third corner.
    auto hits = [this](const Vector3& P, const Vector3& Q, const Vector3& R, double& t) {
        const Vector3 e1 = Q - P, e2 = R - P;
        const Vector3 p = pickDirection.Cross(e2);
        const double det = e1.Dot(p);
        // The ray is parallel to the triangle, or the triangle has no area. Only the size of det
        // is tested, so both faces can be hit.
        if (std::fabs(det) < 1.1920929e-7)
            return false;
        const Vector3 s = pickOrigin - P;
        const Vector3 q = s.Cross(e1);
        t = e2.Dot(q) / det;
        // Hits at or behind the ray's origin do not count.
        if (t <= 0.0)
            return false;
        const double u = s.Dot(p) / det;
        if (u < 0.0)
            return false;
        const double w = pickDirection.Dot(q) / det;
        return !(w < 0.0 || u + w > 1.0);
    };
    for (unsigned int quad = 0; quad < vertexCount / 4; ++quad) {
        const float* v = vertices + 12 * size_t(quad);
        const Vector3 A(static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
        const Vector3 B(static_cast<double>(v[3]), static_cast<double>(v[4]), static_cast<double>(v[5]));
        const Vector3 C(static_cast<double>(v[6]), static_cast<double>(v[7]), static_cast<double>(v[8]));
        const Vector3 D(static_cast<double>(v[9]), static_cast<double>(v[10]), static_cast<double>(v[11]));
        double t = 0.0;
        // The quad is split along the diagonal from A to C; the second half is tested only when
        // the first is missed.
        if (hits(A, B, C, t) || hits(C, D, A, t)) {
            // At equal distance the part submitted first keeps the selection.
            if (t < closestHit) {
                closestHit = t;
                selection = id;
            }
        }
    }
    return true;
}

int Renderer::GetSelection() const
{
    return selection;
}

bool Renderer::QueryMouseRaySceneIntersection(int x, int y, const Vector3& rayOrigin, const Vector3& rayDirection,
                                              Vector3& hitPoint)
{
    return IntersectMouseRayWithScene(x, y, rayOrigin, rayDirection, hitPoint);
}

bool Renderer::BeginMouseoverComponent(bool)
{
    return false;
}

bool Renderer::GetMouseoverComponent(Vector2, Vector3&, Vector3&)
{
    return false;
}

bool Renderer::EndMouseoverComponent()
{
    return false;
}

bool Renderer::ProjectToScreen(Vector3, Vector2&)
{
    return false;
}

// ---------------------------------------------------------------------------
// Pointer shapes

bool Renderer::SetCursorID(CursorID id)
{
    // While queueing is on, just the last request is kept, and false tells the caller that the
    // host has not been asked.
    if (cursorQueueOn) {
        queuedCursor = id;
        return false;
    }
    currentCursor = id;
    return ApplyCursorID(id);
}

void Renderer::QueueSetCursorID(bool queue)
{
    if (queue) {
        // Switching on twice keeps a shape that is already waiting.
        if (!cursorQueueOn)
            queuedCursor = CursorNone;
        cursorQueueOn = true;
        return;
    }
    // Repeated changes collapse into one host call, and none is made when the queued shape is the
    // current one.
    if (cursorQueueOn && queuedCursor != currentCursor) {
        currentCursor = queuedCursor;
        ApplyCursorID(currentCursor);
        queuedCursor = CursorNone;
    }
    cursorQueueOn = false;
}

} // namespace Orbwell
