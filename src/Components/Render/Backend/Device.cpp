/*
 * Holds the matrix arithmetic, effect parameters and drawing devices of the backend. A point is a
 * row vector: it passes through the world matrix, then the view, and is divided by its fourth
 * component to give image coordinates. QPainterDevice draws these with a QPainter made at the
 * first need and kept until end(), while RecordingDevice stores each call's arguments instead of
 * drawing. Effects keep their parameters by name and stamp each change; the stamp tells both the
 * effect's own colour and pen cache and the painter's current pen when to refresh.
 */
#include "Render/Backend/Device.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QPainterPath>

namespace krQRV {

// Exact comparison without a tolerance: 0 equals -0, and a matrix holding a NaN is not equal even
// to itself.
bool DevMatrix::operator==(const DevMatrix& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

DevMatrix DevMatrix::identity()
{
    DevMatrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// With row vectors the product applies a first and b second. The result is built in a separate
// matrix, so either argument may be the matrix assigned to.
DevMatrix DevMatrix::multiply(const DevMatrix& a, const DevMatrix& b)
{
    DevMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.at(i, k) * b.at(k, j);
            r.at(i, j) = s;
        }
    return r;
}

// The offsets sit in the last row, where transform() adds them unscaled.
DevMatrix DevMatrix::translation(float x, float y, float z)
{
    DevMatrix r = identity();
    r.at(3, 0) = x;
    r.at(3, 1) = y;
    r.at(3, 2) = z;
    return r;
}

// Maps depth between the two distances to -1 to 1. Right-handed with near 1 and far 3, the scale
// is -2 / 2 = -1 and the offset -4 / 2 = -2, so z = -1 gives -1 and z = -3 gives 1. A zero width,
// height or depth leaves that axis as in the identity instead of dividing by zero.
DevMatrix DevMatrix::orthoProjection(float width, float height, float nearDist, float farDist, bool rightHanded)
{
    DevMatrix r = identity();
    r.at(0, 0) = width != 0.0f ? 2.0f / width : 1.0f;
    r.at(1, 1) = height != 0.0f ? 2.0f / height : 1.0f;
    const float depth = farDist - nearDist;
    if (depth != 0.0f) {
        r.at(2, 2) = (rightHanded ? -2.0f : 2.0f) / depth;
        r.at(3, 2) = -(farDist + nearDist) / depth;
    }
    return r;
}

// The matrix starts from zeros, not the identity, since its last diagonal element must stay 0: the
// fourth component is then the distance in front of the eye, z or -z by handedness. Right-handed
// with near 1 and far 3, z = -1 gives depth 2 - 3 = -1 and fourth component 1. The two distances
// must differ, as must the field of view from 0.
DevMatrix DevMatrix::fovProjection(float fov, float aspect, float nearDist, float farDist, bool leftHanded)
{
    DevMatrix r{};
    const float t = 1.0f / std::tan(fov * 0.5f);
    r.at(0, 0) = aspect != 0.0f ? t / aspect : t;
    r.at(1, 1) = t;
    const float depth = farDist - nearDist;
    if (leftHanded) {
        r.at(2, 2) = (farDist + nearDist) / depth;
        r.at(2, 3) = 1.0f;
        r.at(3, 2) = -2.0f * farDist * nearDist / depth;
    } else {
        r.at(2, 2) = -(farDist + nearDist) / depth;
        r.at(2, 3) = -1.0f;
        r.at(3, 2) = -2.0f * farDist * nearDist / depth;
    }
    return r;
}

namespace {
void qrvDeviceNormalise(float v[3])
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of zero length is left as it is rather than divided by zero.
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

void qrvDeviceCross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

// Builds a right-handed eye frame whose z axis points back against the view direction. Since x
// comes from up and z, and y from z and x, up need not be perpendicular to the direction, but must
// not be parallel to it, or x and y become zero. The axes fill the columns, and the last row moves
// the eye to the origin.
DevMatrix DevMatrix::viewMatrix(const float eye[3], const float direction[3], const float up[3])
{
    float z[3] = {-direction[0], -direction[1], -direction[2]};
    qrvDeviceNormalise(z);
    float x[3];
    qrvDeviceCross(up, z, x);
    qrvDeviceNormalise(x);
    float y[3];
    qrvDeviceCross(z, x, y);
    DevMatrix r = identity();
    for (int i = 0; i < 3; ++i) {
        r.at(i, 0) = x[i];
        r.at(i, 1) = y[i];
        r.at(i, 2) = z[i];
    }
    r.at(3, 0) = -(eye[0] * x[0] + eye[1] * x[1] + eye[2] * x[2]);
    r.at(3, 1) = -(eye[0] * y[0] + eye[1] * y[1] + eye[2] * y[2]);
    r.at(3, 2) = -(eye[0] * z[0] + eye[1] * z[1] + eye[2] * z[2]);
    return r;
}

// Gauss-Jordan elimination in double precision on the matrix with the identity appended: once the
// left half has been reduced to the identity, the right half holds the inverse. On failure out is
// untouched, and because the input is copied first, out may be this same matrix.
bool DevMatrix::inverse(DevMatrix& out) const
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? at(i, j) : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        // The largest remaining element of the column is brought to the diagonal, which keeps
        // rounding errors small and allows a zero there at the start.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // The bound is absolute, so a matrix with very small entries also counts as singular.
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        if (pivot != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[c][j], a[pivot][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.at(i, j) = float(a[i][j + 4]);
    return true;
}

void DevMatrix::transform(const float in[3], float out[4]) const
{
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * at(0, j) + in[1] * at(1, j) + in[2] * at(2, j) + at(3, j);
}

void Box3::set(const float lo[3], const float hi[3])
{
    for (int i = 0; i < 3; ++i) {
        min[i] = lo[i];
        max[i] = hi[i];
    }
}

// Each side moves out by d, so every extent grows by 2 * d; a negative d shrinks the box.
void Box3::enlarge(float d)
{
    for (int i = 0; i < 3; ++i) {
        min[i] -= d;
        max[i] += d;
    }
}

namespace {
// Unique across instances, so that a stamp names one state of one instance
// even when a later instance takes a freed one's address.
uint64_t qrvDeviceStamp()
{
    static std::atomic<uint64_t> stamp{0};
    // The increment comes first, so the first stamp is 1 and 0 is not handed out as one.
    return ++stamp;
}
}  // namespace

// The names and types here are what fillColor(), makePen() and the setters look up; a renamed
// parameter would silently fall back to the default given at the lookup.
kr::Reference<DevEffectInstance> DevEffectInstance::createSolid()
{
    kr::Reference<DevEffectInstance> e(new DevEffectInstance);
    e->add("Color", eFloat3, 0, 0, 0);
    e->add("Opacity", eFloat, 1);
    e->add("Width", eFloat, 1);
    e->add("Stipple", eBool, 0);
    e->add("StippleFactor", eInt, 1);
    e->add("StipplePattern", eInt, 0xFFFF);
    return e;
}

int DevEffectInstance::add(const char* name, ParamType type, float a, float b, float c, float d)
{
    m_changes = qrvDeviceStamp();
    Param p{};
    // The entry is zeroed and the last byte is never written, so a name that is too long is cut
    // but still terminated.
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.type = type;
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.v[3] = d;
    m_params.push_back(p);
    return m_params.size() - 1;
}

int DevEffectInstance::find(const char* name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (std::strcmp(m_params[i].name, name) == 0)
            return i;
    return -1;
}

// Like the other typed setters, refuses an index out of range or a parameter of another type, and
// then leaves both value and stamp alone. A success takes a new stamp even if the value is the
// same.
bool DevEffectInstance::asBool(int index, bool v)
{
    if (index < 0 || index >= m_params.size() || m_params[index].type != eBool)
        return false;
    m_params[index].v[0] = v ? 1.0f : 0.0f;
    m_changes = qrvDeviceStamp();
    return true;
}

bool DevEffectInstance::asInt(int index, int32_t v)
{
    if (index < 0 || index >= m_params.size() || m_params[index].type != eInt)
        return false;
    // Integers are kept as floats, which is exact up to 2^24 and so covers the 16-bit stipple
    // pattern.
    m_params[index].v[0] = float(v);
    m_changes = qrvDeviceStamp();
    return true;
}

bool DevEffectInstance::asFloat(int index, float v)
{
    if (index < 0 || index >= m_params.size() || m_params[index].type != eFloat)
        return false;
    m_params[index].v[0] = v;
    m_changes = qrvDeviceStamp();
    return true;
}

bool DevEffectInstance::asFloat3(int index, float x, float y, float z)
{
    if (index < 0 || index >= m_params.size() || m_params[index].type != eFloat3)
        return false;
    float* v = m_params[index].v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    m_changes = qrvDeviceStamp();
    return true;
}

bool DevEffectInstance::asFloat4(int index, float x, float y, float z, float w)
{
    if (index < 0 || index >= m_params.size() || m_params[index].type != eFloat4)
        return false;
    float* v = m_params[index].v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
    m_changes = qrvDeviceStamp();
    return true;
}

void DevEffectInstance::color(float r, float g, float b)
{
    // Without such a parameter find() gives -1, which the setter refuses, so the call does
    // nothing.
    asFloat3(find("Color"), r, g, b);
}

void DevEffectInstance::opacity(float a)
{
    asFloat(find("Opacity"), a);
}

// The fallback serves a missing name only; component is not checked and must lie within the four
// values.
float DevEffectInstance::value(const char* name, int component, float otherwise) const
{
    const int i = find(name);
    return i < 0 ? otherwise : m_params[i].v[component];
}

namespace {
float qrvDeviceUnit(float v)
{
    // Brings a value into the range 0 to 1 that QColor accepts: 1.7 becomes 1, -0.2 becomes 0, and
    // NaN or infinity becomes 0.
    return std::isfinite(v) ? std::fmin(1.0f, std::fmax(0.0f, v)) : 0.0f;
}
}  // namespace

QColor DevEffectInstance::fillColor() const
{
    // Colour and pen are refreshed together. The colour must come first, because makePen() reads
    // m_fill.
    if (m_cachedAt != m_changes) {
        m_fill = QColor::fromRgbF(qrvDeviceUnit(value("Color", 0, 0)), qrvDeviceUnit(value("Color", 1, 0)),
                                  qrvDeviceUnit(value("Color", 2, 0)), qrvDeviceUnit(value("Opacity", 0, 1)));
        m_cachedAt = ~uint64_t(0);
        m_pen = makePen();
        m_cachedAt = m_changes;
    }
    return m_fill;
}

QPen DevEffectInstance::pen() const
{
    // Called for its side effect of bringing m_pen up to date.
    fillColor();
    return m_pen;
}

QPen DevEffectInstance::makePen() const
{
    const float w = value("Width", 0, 1);
    QPen pen(m_fill);
    // A cosmetic pen keeps its width in pixels whatever the painter's transform.
    pen.setCosmetic(true);
    pen.setWidthF(std::isfinite(w) && w > 0.0f ? w : 1.0f);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (value("Stipple", 0, 0) == 0.0f)
        return pen;
    // An empty pattern gives no pen at all, which the line methods test for before drawing, and a
    // full one a plain solid line. Past these two returns some bit is on, so the search for the
    // first one ends.
    const uint32_t pattern = uint32_t(value("StipplePattern", 0, 0xFFFF)) & 0xFFFFu;
    if (pattern == 0)
        return QPen(Qt::NoPen);
    if (pattern == 0xFFFF)
        return pen;
    const int factorValue = int(value("StippleFactor", 0, 1));
    const double factor = factorValue < 1 ? 1.0 : double(factorValue);
    // Runs of equal bits, starting at the first on bit; the bits before it
    // become the dash offset. Qt counts dashes in pen widths.
    int first = 0;
    while (!(pattern & (1u << first)))
        ++first;
    QList<qreal> dashes;
    int i = 0;
    // Starting at the first on bit makes the list begin with a dash, as Qt expects. The pattern
    // 0x0FF0 starts at bit 4 and gives 8 on, 8 off.
    while (i < 16) {
        const bool on = pattern & (1u << ((first + i) % 16));
        int run = 0;
        while (i < 16 && bool(pattern & (1u << ((first + i) % 16))) == on) {
            ++run;
            ++i;
        }
        // Dividing by the width makes run lengths independent of it: at width 2 a run of 8 becomes
        // 4 pen widths, again 8 pixels.
        dashes.push_back(run * factor / pen.widthF());
    }
    // Qt wants dash and gap in pairs. The count is odd when bits 0 and 15 are both on but not all
    // between: 0x8001 gives 1, 14, 1, and the empty gap joins the last dash to the first.
    if (dashes.size() % 2)
        dashes.push_back(0.0);
    pen.setDashPattern(dashes);
    // For 0x0FF0 the offset is 12, inside the gap, so the line opens with the 4 off bits that
    // precede the first dash.
    pen.setDashOffset((16 - first) % 16 * factor / pen.widthF());
    return pen;
}

DrawManager& DrawManager::instance()
{
    static DrawManager manager;
    return manager;
}

Device::Device() : m_world(DevMatrix::identity()) {}

Device::~Device() = default;

QPainterDevice::QPainterDevice(QImage& image)
    : m_image(image),
      m_painter(nullptr),
      m_view(DevMatrix::identity()),
      m_full(DevMatrix::identity()),
      m_fullDirty(true),
      m_antialiasing(true),
      m_penOf(nullptr),
      m_penAt(0),
      m_boxColour{-1, -1, -1, -1}
{
}

QPainterDevice::~QPainterDevice()
{
    // The painter has to be finished while the image it draws on still exists.
    end();
}

void QPainterDevice::setAntialiasing(bool on)
{
    m_antialiasing = on;
    if (m_painter)
        m_painter->setRenderHint(QPainter::Antialiasing, on);
}

void QPainterDevice::end()
{
    if (m_painter) {
        m_painter->end();
        delete m_painter;
        m_painter = nullptr;
        // A new painter starts with Qt's default pen, so the remembered one must be forgotten or
        // usePen() would skip setting it.
        m_penOf = nullptr;
    }
}

QPainter& QPainterDevice::painter()
{
    if (!m_painter) {
        m_painter = new QPainter(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, m_antialiasing);
    }
    return *m_painter;
}

const DevMatrix& QPainterDevice::full()
{
    if (m_fullDirty) {
        // World first, then view; the product is kept until the dirty flag is set again.
        m_full = DevMatrix::multiply(worldMatrix(), m_view);
        m_fullDirty = false;
    }
    return m_full;
}

void QPainterDevice::usePen(const DevEffectInstance& effect)
{
    QPainter& p = painter();
    // Address and stamp must both match, so a change to the effect, or another effect at the same
    // address, sets the pen anew.
    if (m_penOf == &effect && m_penAt == effect.changeCount())
        return;
    p.setPen(effect.pen());
    p.setBrush(Qt::NoBrush);
    m_penOf = &effect;
    m_penAt = effect.changeCount();
}

bool QPainterDevice::project(const float p[3], const DevMatrix& full, QPointF& out) const
{
    float h[4];
    full.transform(p, h);
    // Written as a negation so that a NaN fourth component fails too. Depth is not looked at, so
    // the near and far planes do not clip here.
    if (!(h[3] > 0.0f) || !std::isfinite(h[0]) || !std::isfinite(h[1]))
        return false;
    out = QPointF(h[0] / h[3], h[1] / h[3]);
    return true;
}

void QPainterDevice::lineStrip(int n, const float* points, const DevEffectInstance& effect)
{
    if (n < 2 || !points)
        return;
    // Tested before usePen(), so an invisible line does not even create the painter.
    if (effect.pen().style() == Qt::NoPen)
        return;
    usePen(effect);
    QPainter& p = painter();
    const DevMatrix& m = full();
    m_scratch.clear();
    // A point behind the eye breaks the strip.
    for (int i = 0; i <= n; ++i) {
        QPointF q;
        if (i < n && project(points + 3 * i, m, q)) {
            m_scratch.push_back(q);
            continue;
        }
        if (m_scratch.size() > 1)
            p.drawPolyline(m_scratch.data(), m_scratch.size());
        m_scratch.clear();
    }
}

namespace {
// Adds the polygon to the path turning counter-clockwise on screen, so
// that the winding rule unions overlapping pieces instead of cutting holes.
void qrvDeviceAddOriented(QPainterPath& path, const QPointF* q, int n)
{
    // This sum is twice the signed area; only its sign matters, and a polygon seen edge-on has 0
    // and is skipped.
    double area = 0.0;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = q[i];
        const QPointF& b = q[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
    }
    if (area == 0.0 || !std::isfinite(area))
        return;
    path.moveTo(q[0]);
    // Both directions start at q[0]; a triangle of negative area is walked 0, 2, 1 to turn it
    // round.
    if (area > 0.0)
        for (int i = 1; i < n; ++i)
            path.lineTo(q[i]);
    else
        for (int i = n - 1; i > 0; --i)
            path.lineTo(q[i]);
    path.closeSubpath();
}
}  // namespace

// Projects each vertex once, collects the triangles in one path and fills it in a single step.
// Overlapping triangles are therefore not blended twice when the colour is translucent.
void QPainterDevice::triangles(int n, const float* points, const int32_t* indices, int count,
                               const DevEffectInstance& effect)
{
    if (n < 3 || !points || !indices || count < 3)
        return;
    const DevMatrix& m = full();
    m_scratch.resize(n);
    kr::vector<uint8_t> ok;
    ok.resize(n);
    for (int i = 0; i < n; ++i)
        ok[i] = project(points + 3 * i, m, m_scratch[i]);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int t = 0; t + 2 < count; t += 3) {
        const int32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // A triangle with an index out of range or a corner that cannot be projected is left out
        // whole, not clipped. The range tests must precede the lookups in ok.
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n || !ok[a] || !ok[b] || !ok[c])
            continue;
        const QPointF q[3] = {m_scratch[a], m_scratch[b], m_scratch[c]};
        qrvDeviceAddOriented(path, q, 3);
    }
    QPainter& p = painter();
    p.fillPath(path, effect.fillColor());
}

// Fills the box's silhouette in one colour, through a plain rectangle where the view allows it and
// otherwise through a path of its projected faces.
void QPainterDevice::box(const Box3& box, const float colour[4])
{
    const DevMatrix& m = full();
    // Keeps the last colour converted, so that a series of boxes of one colour converts it once.
    if (std::memcmp(colour, m_boxColour, sizeof m_boxColour) != 0) {
        std::memcpy(m_boxColour, colour, sizeof m_boxColour);
        m_boxFill = QColor::fromRgbF(qrvDeviceUnit(colour[0]), qrvDeviceUnit(colour[1]), qrvDeviceUnit(colour[2]),
                                     qrvDeviceUnit(colour[3]));
    }
    const QColor& fill = m_boxFill;
    // A flat view without perspective in which depth moves nothing shows the
    // box as its xy face: a rectangle when the axes stay upright.
    const bool flat = m.at(0, 3) == 0.0f && m.at(1, 3) == 0.0f && m.at(2, 3) == 0.0f && m.at(3, 3) == 1.0f &&
                      m.at(2, 0) == 0.0f && m.at(2, 1) == 0.0f;
    if (flat && m.at(0, 1) == 0.0f && m.at(1, 0) == 0.0f) {
        const double x0 = double(box.min[0]) * m.at(0, 0) + m.at(3, 0);
        const double x1 = double(box.max[0]) * m.at(0, 0) + m.at(3, 0);
        const double y0 = double(box.min[1]) * m.at(1, 1) + m.at(3, 1);
        const double y1 = double(box.max[1]) * m.at(1, 1) + m.at(3, 1);
        // A negative scale, as when y is flipped, swaps the edges; the smaller one is taken as the
        // start and the size made positive.
        const double left = std::fmin(x0, x1), top = std::fmin(y0, y1);
        const double width = std::fabs(x1 - x0), height = std::fabs(y1 - y0);
        if (width > 0.0 && height > 0.0 && std::isfinite(width + height + left + top))
            painter().fillRect(QRectF(left, top, width, height), fill);
        return;
    }
    QPointF c[8];
    // The bits of i choose the corner: 1 for maximum x, 2 for maximum y, 4 for maximum z. Corner 5
    // is thus maximum x, minimum y, maximum z. The face table relies on this numbering, with
    // neighbours in a face differing in one bit.
    for (int i = 0; i < 8; ++i) {
        const float v[3] = {(i & 1) ? box.max[0] : box.min[0], (i & 2) ? box.max[1] : box.min[1],
                            (i & 4) ? box.max[2] : box.min[2]};
        // One corner that cannot be projected drops the whole box.
        if (!project(v, m, c[i]))
            return;
    }
    // The six faces united give the box's outline whatever the view.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const auto& f : faces) {
        const QPointF q[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        qrvDeviceAddOriented(path, q, 4);
    }
    painter().fillPath(path, fill);
}

// Projects the point and a second one a direction's length further, then extends the line through
// both in the image. Nothing is drawn if either cannot be projected, or if they coincide, as for a
// line seen end-on.
void QPainterDevice::infiniteLine(const double point[3], const double direction[3], const DevEffectInstance& effect)
{
    if (effect.pen().style() == Qt::NoPen)
        return;
    const DevMatrix& m = full();
    const float a[3] = {float(point[0]), float(point[1]), float(point[2])};
    const float b[3] = {float(point[0] + direction[0]), float(point[1] + direction[1]),
                        float(point[2] + direction[2])};
    QPointF pa, pb;
    if (!project(a, m, pa) || !project(b, m, pb))
        return;
    const QPointF d = pb - pa;
    const double len = std::hypot(d.x(), d.y());
    if (!(len > 0.0))
        return;
    // Far enough past the image on both sides.
    const QPointF centre(m_image.width() * 0.5, m_image.height() * 0.5);
    // The image's diagonal plus the point's distance from the centre: for a 300 by 400 image and a
    // point 100 from the centre, 500 + 100 = 600, enough to pass the image even when the point
    // lies outside it.
    const double reach =
        std::hypot(m_image.width(), m_image.height()) + std::hypot(pa.x() - centre.x(), pa.y() - centre.y());
    const QPointF u = d / len;
    usePen(effect);
    painter().drawLine(pa - u * reach, pa + u * reach);
}

// Notes the world matrix and transparency sorting as they are at the moment of the call, so later
// changes do not alter earlier records. The reference returned is to the last element of calls and
// should be filled in before the next add().
RecordingDevice::Call& RecordingDevice::add(Kind kind, const DevEffectInstance* effect)
{
    Call c{};
    c.kind = kind;
    c.world = worldMatrix();
    c.sortTransparency = DrawManager::instance().sortTransparency();
    c.effect = effect;
    calls.push_back(c);
    return calls.back();
}

void RecordingDevice::setWorldMatrix(const DevMatrix& m)
{
    // Counts every call, even one that sets the same matrix again.
    ++worldMatrixSets;
    Device::setWorldMatrix(m);
}

// Unlike the painting device, this records without testing its input, so points must hold 3 * n
// floats; the same goes for triangles() and its indices.
void RecordingDevice::lineStrip(int n, const float* points, const DevEffectInstance& effect)
{
    Call& c = add(eLineStrip, &effect);
    c.points.assign(points, points + 3 * n);
}

void RecordingDevice::triangles(int n, const float* points, const int32_t* indices, int count,
                                const DevEffectInstance& effect)
{
    Call& c = add(eTriangles, &effect);
    c.points.assign(points, points + 3 * n);
    c.indices.assign(indices, indices + count);
}

void RecordingDevice::box(const Box3& box, const float colour[4])
{
    Call& c = add(eBox, nullptr);
    c.box = box;
    std::memcpy(c.colour, colour, sizeof c.colour);
}

void RecordingDevice::infiniteLine(const double point[3], const double direction[3], const DevEffectInstance& effect)
{
    Call& c = add(eInfiniteLine, &effect);
    for (int i = 0; i < 3; ++i) {
        c.line[i] = point[i];
        c.line[3 + i] = direction[i];
    }
}

}  // namespace krQRV
