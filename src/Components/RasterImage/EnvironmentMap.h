// Environment maps: the directions of the sphere about a point laid out in
// an image, as an angular sphere map, a latitude-longitude map or a cube
// cross; each turns image coordinates into directions (with an integration
// weight) and back.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterImage/Image.h"

namespace krImage {

class PIXELIO_API EnvironmentMap : public kr::ReferenceCount {
public:
    enum Type : int32_t { Sphere = 0, LatLong = 1, Cross = 2 };

    explicit EnvironmentMap(Type type) : type_(type) {}
    EnvironmentMap(const EnvironmentMap& o) : kr::ReferenceCount(), type_(o.type_), image_(o.image_) {}
    EnvironmentMap& operator=(const EnvironmentMap&) = delete;
    ~EnvironmentMap() override;

    virtual bool isValidCoord(float u, float v) const = 0;
    // False off the map (weight 0 then, dir unchanged).
    virtual bool coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const = 0;
    virtual bool coordToDir(float u, float v, krLinear::VectorFlt& dir) const = 0;
    virtual void dirToCoord(const krLinear::VectorFlt& dir, float& u, float& v) const = 0;

    Type type() const { return type_; }
    Image* image() const { return image_.get(); }
    void setImage(Image* image) { image_ = image; }

private:
    Type type_;
    kr::Reference<Image> image_;
};

class PIXELIO_API SphereMap : public EnvironmentMap {
public:
    explicit SphereMap(int size) : SphereMap(size, size) {}
    SphereMap(int w, int h);
    bool isValidCoord(float u, float v) const override;
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const override;
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir) const override;
    void dirToCoord(const krLinear::VectorFlt& dir, float& u, float& v) const override;

private:
    float omega_;
};

class PIXELIO_API LatLongMap : public EnvironmentMap {
public:
    LatLongMap(int w, int h);
    bool isValidCoord(float, float) const override { return true; }
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const override;
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir) const override;
    void dirToCoord(const krLinear::VectorFlt& dir, float& u, float& v) const override;

private:
    float omega_;
};

// Faces 0..5: -X, +X, -Z, +Z, -Y, +Y; face 5 is stored turned by a half turn.
class PIXELIO_API CrossMap : public EnvironmentMap {
public:
    CrossMap(int size, bool horizontal) : CrossMap(size, size, horizontal) {}
    CrossMap(int w, int h, bool horizontal);
    bool isValidCoord(float u, float v) const override;
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const override;
    bool coordToDir(float u, float v, krLinear::VectorFlt& dir) const override;
    void dirToCoord(const krLinear::VectorFlt& dir, float& u, float& v) const override;
    bool crossToCube(float u, float v, int& face, float& s, float& t) const;
    void cubeToCross(float s, float t, int face, float& u, float& v) const;
    // Cuts face k out of a cross image (nothing for sizes that do not divide).
    void copyFace(const Image& cross, Image& face, int k) const;
    bool horizontal() const { return horizontal_; }

private:
    bool horizontal_;
    const int32_t* columns_;
    const int32_t* rows_;
    float omega_;
};

// The map for an image's shape (square: sphere, 2:1: latitude-longitude,
// 3:4: vertical cross), holding the image; null for any other shape.
PIXELIO_API EnvironmentMap* newEnvironmentMap(Image& image);

}  // namespace krImage
