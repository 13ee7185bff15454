/*
 * Stands in for the host by turning each call into a log line and answering from public fields
 * that the caller sets up beforehand. Draw calls also copy what they were given into the geometry
 * and placement lists, so it can be examined after the icon or buffer is gone. Pictures go through
 * one maker and one destroyer, which keep a count of those still alive. Ray picking works on the
 * planes and spheres alone and logs nothing.
 */
#include "ViewNavigation/RecordingRenderer.h"

#include <cmath>

namespace NavHost {

using namespace Orbwell;

RecordingRenderer::~RecordingRenderer()
{
    // Done here because virtual calls still reach this class's overrides and its log; once this
    // destructor has finished they no longer would.
    ReleaseResources();
}

int RecordingRenderer::CountOf(const std::string& entry) const
{
    int n = 0;
    // Whole entries are compared, so "load 3" does not count "load 30"; each match adds 1.
    for (const std::string& e : log)
        n += e == entry;
    return n;
}

DynamicIcon2D* RecordingRenderer::MakePicture(const char* kind)
{
    // Ids start at 1 and are not reused, which leaves 0 free to mean a null icon in the "picture"
    // log lines.
    auto* icon = new DynamicIcon2D(nextPictureId++);
    icon->SetSize(pictureSize, pictureSize);
    ++livePictures;
    log.push_back(std::string("make ") + kind);
    return icon;
}

bool RecordingRenderer::Create()
{
    log.push_back("create");
    return true;
}

bool RecordingRenderer::Destroy()
{
    log.push_back("destroy");
    return true;
}

bool RecordingRenderer::LoadTexture(TextureID id)
{
    log.push_back("load " + std::to_string(int(id)));
    // A refused load is logged as well, so the log counts attempts, not successes.
    return !refuseLoads;
}

void RecordingRenderer::UnloadTexture(TextureID id)
{
    log.push_back("unload " + std::to_string(int(id)));
}

bool RecordingRenderer::BeginRender(const Box2&, const CameraParameters&, RenderMode mode)
{
    log.push_back("begin render " + std::to_string(int(mode)));
    return true;
}

void RecordingRenderer::EndRender()
{
    log.push_back("end render");
}

void RecordingRenderer::RenderGeometry(unsigned int vertexCount, const float* vertices, const float*,
                                       const MaterialParams* material)
{
    log.push_back("geometry " + std::to_string(vertexCount));
    DrawnGeometry drawn;
    if (material)
        drawn.material = *material;
    // Three floats per vertex: a count of 4 copies 12 values. Null vertices or material still add
    // an entry, with an empty list or the default material.
    if (vertices)
        drawn.vertices.assign(vertices, vertices + size_t(vertexCount) * 3);
    geometry.push_back(drawn);
}

void RecordingRenderer::RenderIcon3D(const Icon3D*)
{
    log.push_back("icon3d");
}

void RecordingRenderer::RenderDynamicIcon2D(const DynamicIcon2D* icon)
{
    log.push_back("picture " + std::to_string(icon ? icon->GetID() : 0));
}

void RecordingRenderer::RenderResourceIcon2D(const ResourceIcon2D* icon)
{
    log.push_back("resource " + std::to_string(icon ? int(icon->GetTextureResourceID()) : -1));
    // A null icon is logged as -1 and leaves no placement, so the log can hold more resource
    // entries than the placed list.
    if (icon)
        placed.push_back({int(icon->GetTextureResourceID()), icon->GetPosition(), icon->GetWidth(), icon->GetHeight()});
}

std::wstring RecordingRenderer::GetString(StringID id)
{
    log.push_back("string " + std::to_string(int(id)));
    return L"text " + std::to_wstring(int(id));
}

PixelIcon2D* RecordingRenderer::CreatePixelIcon(TextureID id)
{
    log.push_back("pixel icon " + std::to_string(int(id)));
    const auto found = pixelMaps.find(int(id));
    if (found == pixelMaps.end())
        return nullptr;
    const PaintedMap& map = found->second;
    // Allocated anew on each call and not counted in livePictures, unlike the dynamic icons.
    return new PixelIcon2D(map.width, map.height, map.rgba.data(), PixelIcon2D::RGBA);
}

DynamicIcon2D* RecordingRenderer::CreateThumbnail(int, int, const CameraParameters&)
{
    return MakePicture("thumbnail");
}

DynamicIcon2D* RecordingRenderer::CreateTextLabel(const wchar_t*, float, int, int)
{
    return MakePicture("text label");
}

DynamicIcon2D* RecordingRenderer::CreateTooltip(const wchar_t*)
{
    return MakePicture("tooltip");
}

DynamicIcon2D* RecordingRenderer::CreateTooltipHUD(const wchar_t*)
{
    return MakePicture("tooltip hud");
}

DynamicIcon2D* RecordingRenderer::CreateMessageHUD(const wchar_t*)
{
    return MakePicture("message hud");
}

DynamicIcon2D* RecordingRenderer::CreatePivotLabel(const wchar_t*)
{
    return MakePicture("pivot label");
}

DynamicIcon2D* RecordingRenderer::CreateMiniWheelLabel(const wchar_t*)
{
    return MakePicture("mini wheel label");
}

DynamicIcon2D* RecordingRenderer::CreateUCSMenuLabel(const wchar_t*, const wchar_t*, bool, int)
{
    return MakePicture("ucs menu label");
}

void RecordingRenderer::DestroyDynamicIcon(DynamicIcon2D*& icon)
{
    // The caller's pointer is nulled below, so a second call with it stops here and neither logs
    // nor lowers the count again.
    if (!icon)
        return;
    log.push_back("destroy picture " + std::to_string(icon->GetID()));
    delete icon;
    icon = nullptr;
    --livePictures;
}

bool RecordingRenderer::IntersectMouseRayWithScene(int, int, const Vector3& origin, const Vector3& direction,
                                                   Vector3& hitPoint)
{
    // Negative means no hit yet; accepted distances are above 0, so the two cannot be confused.
    double best = -1.0;
    for (const ScenePlane& plane : planes) {
        const double denom = plane.normal.Dot(direction);
        // A ray parallel to the plane would divide by almost zero.
        if (std::fabs(denom) < 1e-12)
            continue;
        // Distance in lengths of direction, which need not be a unit vector. From z = 10 looking
        // along -z at the plane z = 0 with normal +z: -10 / -1 = 10.
        const double t = plane.normal.Dot(plane.point - origin) / denom;
        if (t > 0.0 && (best < 0.0 || t < best))
            best = t;
    }
    for (const SceneSphere& sphere : spheres) {
        const Vector3 oc = origin - sphere.center;
        const double a = direction.Dot(direction);
        const double b = oc.Dot(direction);
        const double c = oc.Dot(oc) - sphere.radius * sphere.radius;
        const double disc = b * b - a * c;
        if (a <= 0.0 || disc < 0.0)
            continue;
        // Nearer root of a*t*t + 2*b*t + c = 0. A unit ray aimed at a centre 10 away with radius 2
        // has b = -10, c = 96, disc = 4, so t = 8.
        const double t = (-b - std::sqrt(disc)) / a;
        if (t > 0.0 && (best < 0.0 || t < best))
            best = t;
    }
    if (best < 0.0)
        return false;
    // Written only on a hit; a miss leaves the caller's point as it was.
    hitPoint = origin + direction * best;
    return true;
}

void RecordingRenderer::SetCursorPosition(int x, int y)
{
    // A warp is a request: a host may ignore it (some display servers do).
    log.push_back("warp " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingRenderer::ShowMenu(MenuID id)
{
    log.push_back("menu " + std::to_string(int(id)));
}

void RecordingRenderer::ShowUCSMenu(int x, int y)
{
    log.push_back("ucs menu " + std::to_string(x) + "," + std::to_string(y));
}

bool RecordingRenderer::ApplyCursorID(CursorID id)
{
    log.push_back("cursor " + std::to_string(int(id)));
    return true;
}

bool RecordingRenderer::BeginMouseoverComponent(bool highlightFaces)
{
    log.push_back(std::string("mouseover begin ") + (highlightFaces ? "1" : "0"));
    return mouseoverSupported;
}

bool RecordingRenderer::GetMouseoverComponent(Vector2, Vector3& position, Vector3& normal)
{
    log.push_back("mouseover query");
    // Needs both support and a hit; otherwise position and normal stay untouched, though the query
    // is already logged.
    if (!mouseoverSupported || !mouseoverHit)
        return false;
    position = mouseoverPoint;
    normal = mouseoverNormal;
    return true;
}

bool RecordingRenderer::EndMouseoverComponent()
{
    log.push_back("mouseover end");
    return mouseoverSupported;
}

} // namespace NavHost
