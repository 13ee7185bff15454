/*
 * Converts between image coordinates (u, v) and 3D directions for three panorama layouts: a disk,
 * a latitude-longitude rectangle and an unfolded cube. newEnvironmentMap picks the layout from the
 * image's proportions alone and attaches the image to the map. From then on coordToDir turns a
 * coordinate into a direction, optionally with a solid-angle weight for that pixel, and dirToCoord
 * goes the other way. The cross layout does both through an intermediate face number and
 * face-local (s, t).
 */
#include "RasterImage/EnvironmentMap.h"

#include <cmath>

#include "RasterImage/ImageOps.h"

namespace krImage {

namespace {
const float kEnvPi = 3.1415927f;
const float kEnvTwoPi = 6.2831855f;
// Cell of each cube face, indexed by face number. kEnvP runs along the cross's long side (0 to 3)
// and kEnvQ across it (0 to 2), so swapping them switches layouts: face 4 is column 2, row 1 when
// horizontal, but column 1, row 2 when vertical.
const int32_t kEnvP[6] = {2, 2, 1, 3, 2, 0};
const int32_t kEnvQ[6] = {2, 0, 1, 1, 1, 1};
}  // namespace

EnvironmentMap::~EnvironmentMap() { image_.release(); }

// ---------------------------------------------------------------- sphere

SphereMap::SphereMap(int w, int h) : EnvironmentMap(Sphere), omega_((kEnvTwoPi / float(w)) * (kEnvTwoPi / float(h))) {}

// Accepts the disk of radius 0.5 around the centre, the same area coordToDir accepts. The corner
// (0, 0) gives 0.5 and is rejected.
bool SphereMap::isValidCoord(float u, float v) const
{
    return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f;
}

bool SphereMap::coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const
{
    const float a = 2 * u - 1, b = 2 * v - 1;
    const float r = std::sqrt(a * a + b * b);
    if (r > 1) {
        weight = 0;
        return false;
    }
    // Distance from the centre is proportional to the angle from -y, reaching pi at the rim. For
    // (0.75, 0.5), r is 0.5 and theta is pi/2, giving direction (1, 0, 0).
    const float theta = kEnvPi * r, phi = std::atan2(b, a);
    dir.set(std::cos(phi) * std::sin(theta), -std::cos(theta), std::sin(phi) * std::sin(theta));
    // sin(theta)/theta corrects for the disk stretching areas towards the rim. Its limit at the
    // centre is 1, used directly there to avoid 0/0.
    if (wantWeight)
        weight = (std::fabs(double(theta)) < 0.0001 ? 1.0f : std::sin(theta) / theta) * omega_;
    return true;
}

bool SphereMap::coordToDir(float u, float v, krLinear::VectorFlt& dir) const
{
    // Stays unset on success because wantWeight is false, so it must not be read.
    float w;
    return coordToDir(u, v, dir, w, false);
}

void SphereMap::dirToCoord(const krLinear::VectorFlt& d, float& u, float& v) const
{
    const float c = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    if (c == 0) {
        u = v = 0.5f;
        return;
    }
    // Expects a unit vector. The clamp stops rounding just past 1 from making acos return NaN.
    const float y = std::fmax(-1.0f, std::fmin(1.0f, -d[1]));
    const float k = std::acos(y) * 0.5f / (c * kEnvPi);
    u = k * d[0] + 0.5f;
    v = k * d[2] + 0.5f;
}

// ---------------------------------------------------------------- latitude-longitude

LatLongMap::LatLongMap(int w, int h) : EnvironmentMap(LatLong), omega_((kEnvTwoPi / float(w)) * (kEnvPi / float(h))) {}

bool LatLongMap::coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const
{
    if (u == 0.0f)
        u = 1.0f;
    else if (u == 1.0f)
        u = 0.0f;
    const float lambda = (2 * u - 1) * kEnvPi, beta = (2 * v - 1) * kEnvPi * 0.5f;
    float c = std::cos(beta);
    // At v = 0 or 1 the rounded pi can make the cosine slightly negative, which would flip the
    // direction and give a negative weight.
    if (c < 0)
        c = 0;
    dir.set(-std::sin(lambda) * c, -std::cos(lambda) * c, std::sin(beta));
    // Rows shrink towards the poles by the cosine of the latitude, so pixels there count for less.
    if (wantWeight)
        weight = c * omega_;
    return true;
}

bool LatLongMap::coordToDir(float u, float v, krLinear::VectorFlt& dir) const
{
    float w;
    return coordToDir(u, v, dir, w, false);
}

void LatLongMap::dirToCoord(const krLinear::VectorFlt& d, float& u, float& v) const
{
    const float z = std::fmax(-1.0f, std::fmin(1.0f, d[2]));
    // The arguments are negated to match coordToDir, which puts -y at the image centre. Direction
    // (-1, 0, 0) gives atan2(1, 0) = pi/2, hence u = 0.75.
    u = (std::atan2(-d[0], -d[1]) / kEnvPi + 1) * 0.5f;
    v = (std::asin(z) * 2 / kEnvPi + 1) * 0.5f;
}

// ---------------------------------------------------------------- cross

CrossMap::CrossMap(int w, int h, bool horizontal)
    : EnvironmentMap(Cross), horizontal_(horizontal), columns_(horizontal ? kEnvP : kEnvQ),
      rows_(horizontal ? kEnvQ : kEnvP), omega_((kEnvTwoPi / float(w)) * (kEnvTwoPi / float(h)) / 6 * 0.5f)
{
}

// Scales (u, v) to cell units, so the integer part names the cell and the fraction is the position
// inside it. In a vertical cross, (0.5, 0.625) becomes (1.5, 2.5): column 1, row 2, face 4, s = t
// = 0.5. Cells without a face leave face at -1 and return false.
bool CrossMap::crossToCube(float u, float v, int& face, float& s, float& t) const
{
    face = -1;
    const float a = horizontal_ ? 4 * u : 3 * u, b = horizontal_ ? 3 * v : 4 * v;
    const int column = int(a), row = int(b);
    s = a - float(column);
    t = b - float(row);
    for (int k = 0; k < 6; ++k)
        if (columns_[k] == column && rows_[k] == row) {
            face = k;
            break;
        }
    // Face 5 is stored rotated by half a turn, so that in the vertical cross it joins face 2
    // without a seam. cubeToCross and copyFace apply the same rotation and must stay in step.
    if (face == 5) {
        s = 1 - s;
        t = 1 - t;
    }
    return face != -1;
}

void CrossMap::cubeToCross(float s, float t, int face, float& u, float& v) const
{
    if (face < 0 || face > 5) {
        u = v = 0;
        return;
    }
    if (face == 5) {
        s = 1 - s;
        t = 1 - t;
    }
    u = float(columns_[face]) + s;
    v = float(rows_[face]) + t;
    if (horizontal_) {
        u *= 0.25f;
        v /= 3;
    } else {
        u /= 3;
        v *= 0.25f;
    }
}

bool CrossMap::isValidCoord(float u, float v) const
{
    int f;
    float s, t;
    return crossToCube(u, v, f, s, t);
}

bool CrossMap::coordToDir(float u, float v, krLinear::VectorFlt& dir, float& weight, bool wantWeight) const
{
    int face;
    float s, t;
    if (!crossToCube(u, v, face, s, t)) {
        weight = 0;
        return false;
    }
    const float a = 2 * s - 1, b = 2 * t - 1;
    // Each case must remain the exact inverse of the matching branch in dirToCoord.
    switch (face) {
    case 0: dir.set(-1.0f, a, b); break;
    case 1: dir.set(1.0f, -a, b); break;
    case 2: dir.set(-a, -b, -1.0f); break;
    case 3: dir.set(-a, b, 1.0f); break;
    case 4: dir.set(-a, -1.0f, b); break;
    default: dir.set(a, 1.0f, b); break;
    }
    dir.normalize();
    if (wantWeight)
        weight = omega_ / (1 + a * a + b * b);
    return true;
}

bool CrossMap::coordToDir(float u, float v, krLinear::VectorFlt& dir) const
{
    float w;
    return coordToDir(u, v, dir, w, false);
}

void CrossMap::dirToCoord(const krLinear::VectorFlt& d, float& u, float& v) const
{
    const float x = d[0], y = d[1], z = d[2];
    const float X = std::fabs(x), Y = std::fabs(y), Z = std::fabs(z);
    int face;
    float sp, tp, m;
    // The component with the largest magnitude selects the face; ties go to x, then y. Dividing by
    // it later projects onto the cube, so the input needs no normalizing.
    if (X >= Y && X >= Z) {
        // Only a zero vector gets here. It maps to (0, 0), which lies in an empty cell of both
        // layouts and so fails isValidCoord.
        if (X == 0) {
            u = v = 0;
            return;
        }
        face = x > 0 ? 1 : 0;
        sp = face == 1 ? -y : y;
        tp = z;
        m = X;
    } else if (Y >= Z) {
        face = y > 0 ? 5 : 4;
        sp = face == 5 ? x : -x;
        tp = z;
        m = Y;
    } else {
        face = z > 0 ? 3 : 2;
        sp = -x;
        tp = face == 3 ? y : -y;
        m = Z;
    }
    cubeToCross((sp / m + 1) * 0.5f, (tp / m + 1) * 0.5f, face, u, v);
}

void CrossMap::copyFace(const Image& cross, Image& face, int k) const
{
    if (k < 0 || k > 5)
        return;
    const int A = horizontal_ ? cross.xSize() : cross.ySize();
    const int B = horizontal_ ? cross.ySize() : cross.xSize();
    // A size that doesn't divide into 4 by 3 cells leaves the output image untouched, as does a
    // bad face number.
    if (A % 4 != 0 || B % 3 != 0)
        return;
    // Cells are A/4 along the cross's long side and B/3 across it.
    const int cw = horizontal_ ? A / 4 : B / 3, ch = horizontal_ ? B / 3 : A / 4;
    face.resize(cw, ch);
    imageCopyOut(cross, face, cw * columns_[k], ch * rows_[k]);
    if (k == 5) {
        imageFlipVertical(face);
        imageFlipHorizontal(face);
    }
}

// Returns null for unsupported proportions, leaving the image unchanged. On success it alters the
// image's wrap flags and hands the map the address of the caller's image.
EnvironmentMap* newEnvironmentMap(Image& image)
{
    const int w = image.xSize(), h = image.ySize();
    EnvironmentMap* map = nullptr;
    if (w < 1 || h < 1)
        return nullptr;
    if (w == h) {
        map = new SphereMap(w);
        image.setWrap(true, true);
    } else if (w == 2 * h) {
        map = new LatLongMap(w, h);
        image.setWrap(true, false);
    } else if (w > h) {
        // Wide images other than 2:1 are refused, including 4:3 horizontal crosses.
        return nullptr;
    } else if (w % 3 == 0 && h % 4 == 0 && w / 3 == h / 4) {
        // Needs exact 3:4 proportions with square faces: 768 by 1024 gives faces of 256.
        map = new CrossMap(w / 3, false);
        image.setWrap(true, true);
    } else {
        return nullptr;
    }
    map->setImage(&image);
    return map;
}

}  // namespace krImage
