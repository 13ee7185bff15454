// The host's drawing contract. The library never draws, loads, looks up text
// or shapes the pointer by itself; it asks its renderer, which also counts
// the users of textures and string pictures and picks the library's own
// geometry.
#pragma once

#include "ViewNavigation/CameraParameters.h"
#include "ViewNavigation/NavigationIds.h"

#include <map>
#include <string>

namespace Orbwell {

class DynamicIcon2D;
class ResourceIcon2D;
class PixelIcon2D;
class Icon3D;

class ORBWELLNAV_API Renderer {
public:
    struct MaterialParams {
        float red = 1.0f, green = 1.0f, blue = 1.0f;
        float alpha = 1.0f;
        TextureID texture = TextureNone;
        int mode = 0;
        float lineWidth = 1.0f;
    };

    // 0: 2D overlay in viewport pixels; 1: 3D through a given camera into a
    // rectangle; 2: 3D into the host's scene.
    enum RenderMode : int { Overlay2D = 0, Camera3D = 1, Scene3D = 2 };

    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual bool Create() = 0;
    virtual bool Destroy() = 0;
    virtual void ApplyTextureUsage();
    virtual bool LoadTexture(TextureID id) = 0;
    virtual void UnloadTexture(TextureID id) = 0;
    virtual bool BeginRender(const Box2& viewport, const CameraParameters& camera, RenderMode mode) = 0;
    virtual void EndRender() = 0;
    virtual void RenderGeometry(unsigned int vertexCount, const float* vertices, const float* texCoords,
                                const MaterialParams* material) = 0;
    virtual bool BeginSelection(const Vector2& point, const Box2& viewport, const CameraParameters& camera,
                                RenderMode mode);
    virtual bool EndSelection();
    virtual bool RenderSelectionGeometry(unsigned int vertexCount, const float* vertices, int id);
    virtual int GetSelection() const;
    virtual void RenderIcon3D(const Icon3D* icon) = 0;
    virtual void RenderDynamicIcon2D(const DynamicIcon2D* icon) = 0;
    virtual void RenderResourceIcon2D(const ResourceIcon2D* icon) = 0;
    virtual std::wstring GetString(StringID id) = 0;
    virtual PixelIcon2D* CreatePixelIcon(TextureID id) = 0;
    virtual DynamicIcon2D* CreateThumbnail(int width, int height, const CameraParameters& camera) = 0;
    virtual DynamicIcon2D* CreateTextLabel(const wchar_t* text, float fontSize, int width, int height) = 0;
    virtual DynamicIcon2D* CreateTooltip(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateTooltipHUD(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateMessageHUD(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreatePivotLabel(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateMiniWheelLabel(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateUCSMenuLabel(const wchar_t* text, const wchar_t* secondText, bool highlighted,
                                              int size) = 0;
    virtual void DestroyDynamicIcon(DynamicIcon2D*& icon) = 0;
    virtual bool IntersectMouseRayWithScene(int x, int y, const Vector3& rayOrigin, const Vector3& rayDirection,
                                            Vector3& hitPoint) = 0;
    virtual bool QueryMouseRaySceneIntersection(int x, int y, const Vector3& rayOrigin,
                                                const Vector3& rayDirection, Vector3& hitPoint);
    virtual bool BeginMouseoverComponent(bool highlightFaces);
    virtual bool GetMouseoverComponent(Vector2 point, Vector3& position, Vector3& normal);
    virtual bool EndMouseoverComponent();
    virtual bool SetCursorID(CursorID id);
    virtual void SetCursorPosition(int x, int y) = 0;
    virtual void ShowMenu(MenuID id) = 0;
    virtual void ShowUCSMenu(int x, int y) = 0;
    virtual bool ProjectToScreen(Vector3 world, Vector2& screen);
    virtual bool ApplyCursorID(CursorID id) = 0;

    void IncrementTextureUsage(TextureID id);
    void DecrementTextureUsage(TextureID id);
    void WantTexture(TextureID id, bool want);
    // The picture of a string, made on first use and counted per use.
    DynamicIcon2D* GetStringTexture(StringID id);
    // Always null, so that callers can clear their pointer with the result.
    DynamicIcon2D* ReleaseStringTexture(StringID id);
    DynamicIcon2D* WantStringTexture(StringID id, bool want);
    void QueueSetCursorID(bool queue);
    CursorID GetCursorID() const { return currentCursor; }

    DynamicIcon2D* CreateTooltipByID(int stringID);
    DynamicIcon2D* CreateTooltipHUDByID(int stringID);
    DynamicIcon2D* CreateMessageHUDByID(int stringID);
    DynamicIcon2D* CreatePivotLabelByID(int stringID);
    DynamicIcon2D* CreateMiniWheelLabelByID(int stringID);

protected:
    Renderer() = default;
    // Unloads every loaded texture and destroys every string picture. The
    // base destructor cannot reach the host's operations, so a host calls
    // this from its own destructor.
    void ReleaseResources();

private:
    double closestHit = 1.7976931348623157e308;
    int selection = -1;
    Vector3 pickOrigin;
    Vector3 pickDirection;
    CursorID currentCursor = CursorWidgetDefault;
    bool cursorQueueOn = false;
    CursorID queuedCursor = CursorNone;
    std::map<TextureID, int> textureUsage;
    std::map<TextureID, bool> textureLoaded;
    std::map<StringID, DynamicIcon2D*> stringTextures;
    std::map<StringID, int> stringTextureUsage;
};

} // namespace Orbwell
