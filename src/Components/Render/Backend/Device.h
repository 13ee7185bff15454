// The backend's own graphics layer: single-precision matrices and boxes, the
// effect instance that carries a pen, the process-wide draw manager switch,
// and the device the draw outputs draw on (a QPainter on a QImage, or a
// recorder for tests).
#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPen>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "qrvdraw_export.h"

class QPainter;

namespace krQRV {

// Sixteen floats row by row, row vectors: p' = p * M, row 3 the translation.
struct QRVDRAW_API DevMatrix {
    float m[16];

    float& at(int row, int col) { return m[row * 4 + col]; }
    float at(int row, int col) const { return m[row * 4 + col]; }
    bool operator==(const DevMatrix& o) const;
    bool operator!=(const DevMatrix& o) const { return !(*this == o); }

    static DevMatrix identity();
    // a first, then b.
    static DevMatrix multiply(const DevMatrix& a, const DevMatrix& b);
    static DevMatrix translation(float x, float y, float z);
    // Centred orthographic projection of a window width x height onto
    // [-1, 1]; depth from -near to -far onto [-1, 1] when right-handed.
    // A zero extent keeps scale 1 on its axis, so the matrix stays finite.
    static DevMatrix orthoProjection(float width, float height, float nearDist, float farDist, bool rightHanded);
    // Vertical field of view in radians; aspect = width / height.
    static DevMatrix fovProjection(float fov, float aspect, float nearDist, float farDist, bool leftHanded);
    // World to eye: the eye at the origin looking down -z, up along +y.
    static DevMatrix viewMatrix(const float eye[3], const float direction[3], const float up[3]);
    // False, and out unchanged, for a singular matrix.
    bool inverse(DevMatrix& out) const;
    // (x, y, z, 1) * M as a homogeneous point.
    void transform(const float in[3], float out[4]) const;
};

// An axis-aligned box.
struct QRVDRAW_API Box3 {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};

    void set(const float lo[3], const float hi[3]);
    // Grows the box by d on every side.
    void enlarge(float d);
};

// An instance of an effect: named parameters. The stock solid effect's
// instance carries the pen of lines and the fill of meshes.
class QRVDRAW_API DevEffectInstance : public kr::ReferenceCount {
public:
    enum ParamType : int32_t { eBool, eInt, eFloat, eFloat3, eFloat4 };
    // The stock solid effect: "Color" (3 floats, black), "Opacity" (1),
    // "Width" (1 pixel), "Stipple" (false), "StippleFactor" (1),
    // "StipplePattern" (0xFFFF).
    static kr::Reference<DevEffectInstance> createSolid();

    // The index of a parameter, or -1.
    int find(const char* name) const;
    int numParameters() const { return m_params.size(); }
    ParamType typeOf(int index) const { return m_params[index].type; }
    // Setters by index: false when the type does not match.
    bool asBool(int index, bool v);
    bool asInt(int index, int32_t v);
    bool asFloat(int index, float v);
    bool asFloat3(int index, float x, float y, float z);
    bool asFloat4(int index, float x, float y, float z, float w);
    const float* values(int index) const { return m_params[index].v; }

    // The solid effect's setters.
    void color(float r, float g, float b);
    void opacity(float a);
    // The pen the parameters describe: colour, opacity, cosmetic width,
    // dashes from the 16-bit stipple (bit 0 first, each bit factor pixels).
    // A stipple without an on bit draws nothing (no pen).
    QPen pen() const;
    QColor fillColor() const;
    // Changes with every parameter set; never the same for two instances.
    uint64_t changeCount() const { return m_changes; }
    // The vertex format this effect's meshes carry (positions by default).
    int32_t vertexFormat() const { return m_vertexFormat; }
    void setVertexFormat(int32_t flags) { m_vertexFormat = flags; }

protected:
    DevEffectInstance() = default;
    int add(const char* name, ParamType type, float a, float b = 0, float c = 0, float d = 0);

private:
    struct Param {
        char name[32];
        ParamType type;
        float v[4];
    };
    float value(const char* name, int component, float otherwise) const;
    QPen makePen() const;
    kr::vector<Param> m_params;
    uint64_t m_changes = 0;
    // The pen and fill of the parameters as they were at that change count.
    mutable uint64_t m_cachedAt = ~uint64_t(0);
    mutable QPen m_pen;
    mutable QColor m_fill;
    int32_t m_vertexFormat = 0x1;
};

// The process-wide draw manager: one boolean setting with a changed flag.
// The setting sorts transparent geometry for deferred drawing; immediate
// drawing by the backend turns it off around every call.
class QRVDRAW_API DrawManager {
public:
    static DrawManager& instance();
    bool sortTransparency() const { return m_sort; }
    void setSortTransparency(bool on) { m_sort = on; }
    bool changed() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }

private:
    bool m_sort = true;
    bool m_changed = false;
};

// What the draw outputs draw on: a world matrix and four drawing calls.
// Points arrive in model space; the device carries them by the world
// matrix and then by its own view.
class QRVDRAW_API Device {
public:
    Device();
    virtual ~Device();
    const DevMatrix& worldMatrix() const { return m_world; }
    virtual void setWorldMatrix(const DevMatrix& m) { m_world = m; }

    // n points of 3 floats, one open strip.
    virtual void lineStrip(int n, const float* points, const DevEffectInstance& effect) = 0;
    // Indexed triangle list over n vertices; count indices, 3 per triangle.
    virtual void triangles(int n, const float* points, const int32_t* indices, int count,
                           const DevEffectInstance& effect) = 0;
    virtual void box(const Box3& box, const float colour[4]) = 0;
    // The line through point along the unit direction.
    virtual void infiniteLine(const double point[3], const double direction[3], const DevEffectInstance& effect) = 0;

private:
    DevMatrix m_world;
};

// Draws with QPainter into an image: points go through the world matrix,
// then the view (world to image pixels, homogeneous, row vectors). The
// triangles of one call fill as one path with the winding rule, so shared
// edges neither seam nor blend twice.
class QRVDRAW_API QPainterDevice : public Device {
public:
    explicit QPainterDevice(QImage& image);
    ~QPainterDevice() override;
    QPainterDevice(const QPainterDevice&) = delete;
    QPainterDevice& operator=(const QPainterDevice&) = delete;

    void setView(const DevMatrix& view)
    {
        m_view = view;
        m_fullDirty = true;
    }
    void setWorldMatrix(const DevMatrix& m) override
    {
        Device::setWorldMatrix(m);
        m_fullDirty = true;
    }
    const DevMatrix& view() const { return m_view; }
    void setAntialiasing(bool on);
    // The painter stays open between calls; end() flushes it into the image.
    void end();

    void lineStrip(int n, const float* points, const DevEffectInstance& effect) override;
    void triangles(int n, const float* points, const int32_t* indices, int count,
                   const DevEffectInstance& effect) override;
    void box(const Box3& box, const float colour[4]) override;
    void infiniteLine(const double point[3], const double direction[3], const DevEffectInstance& effect) override;

private:
    QPainter& painter();
    // World then view, divided by w; false behind the eye.
    bool project(const float p[3], const DevMatrix& full, QPointF& out) const;
    const DevMatrix& full();
    void usePen(const DevEffectInstance& effect);

    QImage& m_image;
    QPainter* m_painter;
    DevMatrix m_view;
    DevMatrix m_full;
    bool m_fullDirty;
    bool m_antialiasing;
    kr::vector<QPointF> m_scratch;
    // What the painter holds, so that repeated calls skip setting it again.
    const DevEffectInstance* m_penOf;
    uint64_t m_penAt;
    float m_boxColour[4];
    QColor m_boxFill;
};

// Keeps every call for tests, with the world matrix and the draw manager's
// setting at the time of the call.
class QRVDRAW_API RecordingDevice : public Device {
public:
    enum Kind { eLineStrip, eTriangles, eBox, eInfiniteLine };
    struct Call {
        Kind kind;
        DevMatrix world;
        bool sortTransparency;
        const DevEffectInstance* effect;
        std::vector<float> points;
        std::vector<int32_t> indices;
        Box3 box;
        float colour[4];
        double line[6];
    };
    std::vector<Call> calls;
    int worldMatrixSets = 0;

    void setWorldMatrix(const DevMatrix& m) override;
    void lineStrip(int n, const float* points, const DevEffectInstance& effect) override;
    void triangles(int n, const float* points, const int32_t* indices, int count,
                   const DevEffectInstance& effect) override;
    void box(const Box3& box, const float colour[4]) override;
    void infiniteLine(const double point[3], const double direction[3], const DevEffectInstance& effect) override;

private:
    Call& add(Kind kind, const DevEffectInstance* effect);
};

}  // namespace krQRV
