// Stand-in host renderer: every host operation is logged, passes always open,
// pictures have a fixed size and the scene is a list of planes and spheres.
#pragma once

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Renderer.h"

#include <map>
#include <string>
#include <vector>

namespace NavHost {

class RecordingRenderer : public Orbwell::Renderer {
public:
    RecordingRenderer() = default;
    ~RecordingRenderer() override;

    struct ScenePlane {
        Orbwell::Vector3 point, normal;
    };
    struct SceneSphere {
        Orbwell::Vector3 center;
        double radius;
    };

    bool Create() override;
    bool Destroy() override;
    bool LoadTexture(Orbwell::TextureID id) override;
    void UnloadTexture(Orbwell::TextureID id) override;
    bool BeginRender(const Orbwell::Box2& viewport, const Orbwell::CameraParameters& camera,
                     RenderMode mode) override;
    void EndRender() override;
    void RenderGeometry(unsigned int vertexCount, const float* vertices, const float* texCoords,
                        const MaterialParams* material) override;
    void RenderIcon3D(const Orbwell::Icon3D* icon) override;
    void RenderDynamicIcon2D(const Orbwell::DynamicIcon2D* icon) override;
    void RenderResourceIcon2D(const Orbwell::ResourceIcon2D* icon) override;
    std::wstring GetString(Orbwell::StringID id) override;
    Orbwell::PixelIcon2D* CreatePixelIcon(Orbwell::TextureID id) override;
    Orbwell::DynamicIcon2D* CreateThumbnail(int width, int height, const Orbwell::CameraParameters& camera) override;
    Orbwell::DynamicIcon2D* CreateTextLabel(const wchar_t* text, float fontSize, int width, int height) override;
    Orbwell::DynamicIcon2D* CreateTooltip(const wchar_t* text) override;
    Orbwell::DynamicIcon2D* CreateTooltipHUD(const wchar_t* text) override;
    Orbwell::DynamicIcon2D* CreateMessageHUD(const wchar_t* text) override;
    Orbwell::DynamicIcon2D* CreatePivotLabel(const wchar_t* text) override;
    Orbwell::DynamicIcon2D* CreateMiniWheelLabel(const wchar_t* text) override;
    Orbwell::DynamicIcon2D* CreateUCSMenuLabel(const wchar_t* text, const wchar_t* secondText, bool highlighted,
                                               int size) override;
    void DestroyDynamicIcon(Orbwell::DynamicIcon2D*& icon) override;
    bool IntersectMouseRayWithScene(int x, int y, const Orbwell::Vector3& rayOrigin,
                                    const Orbwell::Vector3& rayDirection, Orbwell::Vector3& hitPoint) override;
    void SetCursorPosition(int x, int y) override;
    void ShowMenu(Orbwell::MenuID id) override;
    void ShowUCSMenu(int x, int y) override;
    bool ApplyCursorID(Orbwell::CursorID id) override;
    bool BeginMouseoverComponent(bool highlightFaces) override;
    bool GetMouseoverComponent(Orbwell::Vector2 point, Orbwell::Vector3& position, Orbwell::Vector3& normal) override;
    bool EndMouseoverComponent() override;

    // Every host operation in call order, e.g. "load 3", "cursor 26".
    std::vector<std::string> log;
    int CountOf(const std::string& entry) const;
    // Region maps the tests paint: CreatePixelIcon answers a fresh picture of
    // the map painted for its texture, null for any other texture.
    struct PaintedMap {
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
    };
    std::map<int, PaintedMap> pixelMaps;
    std::vector<ScenePlane> planes;
    std::vector<SceneSphere> spheres;
    // Where each resource picture was drawn, in drawing order.
    struct PlacedPicture {
        int texture;
        Orbwell::Vector2 position;
        double width, height;
    };
    std::vector<PlacedPicture> placed;
    // Every piece of geometry drawn: its material and x, y, z per vertex.
    struct DrawnGeometry {
        MaterialParams material;
        std::vector<float> vertices;
    };
    std::vector<DrawnGeometry> geometry;
    // The face under the pointer, when the host supports mouse-over picking.
    bool mouseoverSupported = false;
    bool mouseoverHit = false;
    Orbwell::Vector3 mouseoverPoint, mouseoverNormal;
    int livePictures = 0;
    int pictureSize = 32;
    bool refuseLoads = false;

private:
    Orbwell::DynamicIcon2D* MakePicture(const char* kind);
    int nextPictureId = 1;
};

} // namespace NavHost
