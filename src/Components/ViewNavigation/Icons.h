// The library's picture objects: rectangles in viewport pixels (y up) with an
// animated opacity, and models placed in the scene.
#pragma once

#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/TimedValues.h"

#include <cstddef>

namespace Orbwell {

class ORBWELLNAV_API Icon2D {
public:
    virtual ~Icon2D();

    double GetWidth() const { return 2.0 * bounds.halfSize.x; }
    double GetHeight() const { return 2.0 * bounds.halfSize.y; }
    const Box2& GetBounds() const { return bounds; }
    void SetBounds(const Box2& b) { bounds = b; }
    void SetSize(double width, double height) { bounds.halfSize = Vector2(width / 2.0, height / 2.0); }
    void SetPosition(const Vector2& p) { bounds.center = p; }
    const Vector2& GetPosition() const { return bounds.center; }
    void Move(const Vector2& delta) { bounds.center += delta; }
    // The current opacity; a fade below 0 reads as 0.
    double GetOpacity();
    void SetOpacity(double v) { opacity.SetValue(v); }
    ChangingInTimeValueChain& GetChangingInTimeOpacity() { return opacity; }
    void SetChangingInTimeOpacity(const ChangingInTimeValueChain& chain) { opacity = chain; }
    // -1..1 across the icon.
    void GetIcon2DCoords(const Vector2& point, Vector2& out) const;
    bool IsVisible() const { return visible; }
    void SetVisible(bool v) { visible = v; }

protected:
    Icon2D();
    Icon2D(const Icon2D&) = default;
    Icon2D& operator=(const Icon2D&) = default;

    bool visible = false;
    Box2 bounds;
    ChangingInTimeValueChain opacity;
};

class ORBWELLNAV_API ResourceIcon2D : public Icon2D {
public:
    explicit ResourceIcon2D(TextureID id) : texture(id) {}
    ResourceIcon2D(const ResourceIcon2D&) = default;
    ResourceIcon2D& operator=(const ResourceIcon2D&) = default;
    TextureID GetTextureResourceID() const { return texture; }

private:
    TextureID texture;
};

// A picture the host's renderer made (text, thumbnail).
class ORBWELLNAV_API DynamicIcon2D : public Icon2D {
public:
    explicit DynamicIcon2D(int id) : identifier(id) {}
    DynamicIcon2D(const DynamicIcon2D&) = default;
    DynamicIcon2D& operator=(const DynamicIcon2D&) = default;
    int GetID() const { return identifier; }
    bool GetFlag() const { return flag; }
    void SetFlag(bool f) { flag = f; }

private:
    bool flag = false;
    int identifier;
};

// An image whose pixels the library reads (hit maps). It keeps a private
// copy of the host's pixels.
class ORBWELLNAV_API PixelIcon2D : public Icon2D {
public:
    enum PixelFormat : int { RGBA = 0, BGRA = 1 };

    // No image when a size is not positive, the image is too large to address
    // or `pixels` is null.
    PixelIcon2D(int width, int height, const unsigned char* pixels, PixelFormat format);
    ~PixelIcon2D() override;
    PixelIcon2D(const PixelIcon2D&) = delete;
    PixelIcon2D& operator=(const PixelIcon2D&) = delete;

    int GetImageWidth() const { return imageWidth; }
    int GetImageHeight() const { return imageHeight; }
    const unsigned char* GetImagePixels() const { return pixels; }
    PixelFormat GetPixelFormat() const { return format; }
    // The colour (0..1) of the image under a viewport point; false outside
    // the image and on transparent pixels.
    bool GetColor(const Vector2& point, Vector3& rgb) const;

private:
    int imageWidth = 0;
    int imageHeight = 0;
    unsigned char* pixels = nullptr;
    PixelFormat format;
};

class ORBWELLNAV_API Icon3D {
public:
    virtual ~Icon3D();

    void SetSize(double s) { size = s; }
    double GetSize() const { return size; }
    void SetPosition(const Vector3& p) { position = p; }
    const Vector3& GetPosition() const { return position; }
    void Move(const Vector3& delta) { position += delta; }
    Renderer::MaterialParams& GetMaterial() { return material; }
    const Renderer::MaterialParams& GetMaterial() const { return material; }
    bool IsVisible() const { return visible; }
    void SetVisible(bool v) { visible = v; }

protected:
    Icon3D();
    Icon3D(const Icon3D&) = default;
    Icon3D& operator=(const Icon3D&) = default;

    bool visible = true;
    Vector3 position;
    double size = 0.0;
    Renderer::MaterialParams material;
};

class ORBWELLNAV_API ResourceIcon3D : public Icon3D {
public:
    explicit ResourceIcon3D(ModelID id) : model(id) {}
    ModelID GetModelResourceID() const { return model; }

private:
    ModelID model;
};

} // namespace Orbwell
