#include "AddIns/CommonModel/Core/DesignBlock.h"

#include <cmath>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/StoredChecks.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Range.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"

namespace epCommonModel {

struct DesignBlockAccess {
    static int64_t xOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_x); }
    static int64_t yOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_y); }
    static int64_t zOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_z); }
    static int64_t widthOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_width); }
    static int64_t heightOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_height); }
    static int64_t depthOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_depth); }
    static int64_t faderOffset() { return CM_MEMBER_OFFSET(DesignBlock, m_opacityFader); }
};

namespace {

krLinear::PointFlt blockPointFlt(const krLinear::Point& p)
{
    return krLinear::PointFlt(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

kr::Reference<krGeom::CompactMesh> createBlockFace(const krLinear::Point& a, const krLinear::Point& b,
                                              const krLinear::Point& c, const krLinear::Point& d,
                                              const krLinear::Normal& normal)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    mesh->resizeVertexArray(4);
    mesh->allocNormalArray();
    mesh->resizeTriangleArray(2);
    const krLinear::Point corner[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        mesh->getVertices()[i] = blockPointFlt(corner[i]);
        mesh->getNormals()[i] = normal;
    }
    krGeom::MeshTriangle* t = mesh->getTriangles();
    t[0][0] = 0, t[0][1] = 2, t[0][2] = 3;
    t[1][0] = 2, t[1][1] = 0, t[1][2] = 1;
    return mesh;
}

double blockFiniteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

BoundingBox designBlockBox(const krLinear::Vector& X, const krLinear::Vector& Y, const krLinear::Vector& Z,
                           const double alpha[3], const krLinear::Point& anchor)
{
    krLinear::Range3d r(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 0));
    for (int i = 1; i < 8; ++i) {
        krLinear::Point p(0, 0, 0);
        if (i & 1)
            p += X;
        if (i & 2)
            p += Y;
        if (i & 4)
            p += Z;
        r.include(p[0], p[1], p[2]);
    }
    BoundingBox box(r);
    const krLinear::Vector shift = anchor - box.triLinear(alpha[0], alpha[1], alpha[2]);
    return BoundingBox(r.min() + shift, r.max() + shift);
}

DesignBlock::DesignBlock() = default;

DesignBlock::DesignBlock(epKernel::IPFContext& context) : Geometry(context)
{
    setShader(kr::Reference<Shader>(new Shader()).get());
}

DesignBlock::~DesignBlock() = default;

bool DesignBlock::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<DesignBlock, true>(addIn, CMType::DesignBlock))
        return false;
    kr::Reference<epKernel::MemberDescHelper> schema = cmSchema<DesignBlock>(1, 1, true);
    schema->addExplicitMemDesc("m_x", "LNormal", DesignBlockAccess::xOffset(), -1, kCMStoredFlags);
    schema->addExplicitMemDesc("m_y", "LNormal", DesignBlockAccess::yOffset(), -1, kCMStoredFlags);
    schema->addExplicitMemDesc("m_z", "LNormal", DesignBlockAccess::zOffset(), -1, kCMStoredFlags);
    schema->addMember(new CMCheckedMemberDesc<double>("m_width", "Double", DesignBlockAccess::widthOffset(),
                                                      &cmNonNegativeFinite, kCMStoredFlags));
    schema->addMember(new CMCheckedMemberDesc<double>("m_height", "Double", DesignBlockAccess::heightOffset(),
                                                      &cmNonNegativeFinite, kCMStoredFlags));
    schema->addMember(new CMCheckedMemberDesc<double>("m_depth", "Double", DesignBlockAccess::depthOffset(),
                                                      &cmNonNegativeFinite, kCMStoredFlags));
    schema->addExplicitMemDesc("m_opacityFader", "Double", DesignBlockAccess::faderOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(DesignBlock, Geometry::type())
CM_DEFINE_CREATE_ENTITY(DesignBlock)
CM_DEFINE_CLONE(DesignBlock)

kr::Reference<DesignBlock> DesignBlock::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<DesignBlock>();
    kr::Reference<DesignBlock> made(new DesignBlock());
    if (group) {
        made->setShader(kr::Reference<Shader>(new Shader()).get());
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    }
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    made->setSelectable(false);
    made->setWork(true);
    made->setDrawnSymmetric(false);
    return made;
}

DesignBlock* DesignBlock::getAsDesignBlock(epKernel::Entity* entity)
{
    return dynamic_cast<DesignBlock*>(entity);
}

void DesignBlock::setFrame(const krLinear::Normal& x, const krLinear::Normal& y, const krLinear::Normal& z)
{
    m_x = x;
    m_y = y;
    m_z = z;
}

void DesignBlock::setSize(double width, double height, double depth)
{
    // What a read would refuse is never stored, so every save reopens.
    if (!cmNonNegativeFinite(width) || !cmNonNegativeFinite(height) || !cmNonNegativeFinite(depth))
        return;
    m_width = width;
    m_height = height;
    m_depth = depth;
}

void DesignBlock::setAlpha(double x, double y, double z)
{
    m_alpha[0] = x;
    m_alpha[1] = y;
    m_alpha[2] = z;
}

void DesignBlock::setAnchor(double x, double y, double z)
{
    m_anchor[0] = x;
    m_anchor[1] = y;
    m_anchor[2] = z;
}

void DesignBlock::modified()
{
    m_edges.clear();
    m_gridLines.clear();
    m_sides.clear();
    Geometry::modified(eShape);
}

void DesignBlock::getFrame(krLinear::Normal& x, krLinear::Normal& y, krLinear::Normal& z) const
{
    x = m_x;
    y = m_y;
    z = m_z;
}

int DesignBlock::getNumGrids() const
{
    // The spacing may come from anywhere: no drawing past the cap.
    if (!(m_gridSpacing > 0.0))
        return 0;
    if (!std::isfinite(m_gridSpacing) || m_gridSpacing > kMaxGrids)
        return kMaxGrids;
    return static_cast<int>(std::ceil(m_gridSpacing));
}

void DesignBlock::getScaledFrame(krLinear::Vector& X, krLinear::Vector& Y, krLinear::Vector& Z) const
{
    X = blockFiniteOrZero(m_width) * m_x;
    Y = blockFiniteOrZero(m_height) * m_y;
    Z = blockFiniteOrZero(m_depth) * m_z;
}

BoundingBox DesignBlock::getBoundingBox() const
{
    krLinear::Vector X, Y, Z;
    getScaledFrame(X, Y, Z);
    return designBlockBox(X, Y, Z, m_alpha, getAnchor());
}

void DesignBlock::corners(krLinear::Point P[8]) const
{
    krLinear::Vector X, Y, Z;
    getScaledFrame(X, Y, Z);
    P[0] = getBoundingBox().getRange().min();
    P[1] = P[0] + X;
    P[2] = P[1] + Y;
    P[3] = P[2] - X;
    for (int i = 0; i < 4; ++i)
        P[i + 4] = P[i] + Z;
}

void DesignBlock::updateEdges()
{
    if (!m_edges.empty())
        return;
    krLinear::Point P[8];
    corners(P);
    const int pairs[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : pairs)
        m_edges.push_back(epKernel::LineDrawData(blockPointFlt(P[e[0]]), blockPointFlt(P[e[1]])));
}

void DesignBlock::updateSides()
{
    if (!m_sides.empty())
        return;
    krLinear::Point P[8];
    corners(P);
    krLinear::Vector X, Y, Z;
    getScaledFrame(X, Y, Z);
    const krLinear::Normal nx(X), ny(Y), nz(Z);
    const krLinear::Normal mx(-1.0 * X), my(-1.0 * Y), mz(-1.0 * Z);
    m_sides.push_back(createBlockFace(P[0], P[1], P[2], P[3], nz));
    m_sides.push_back(createBlockFace(P[1], P[5], P[6], P[2], nx));
    m_sides.push_back(createBlockFace(P[3], P[2], P[6], P[7], ny));
    m_sides.push_back(createBlockFace(P[4], P[0], P[3], P[7], mx));
    m_sides.push_back(createBlockFace(P[4], P[5], P[1], P[0], my));
    m_sides.push_back(createBlockFace(P[5], P[4], P[7], P[6], mz));
}

void DesignBlock::updateGridLines()
{
    const int k = getNumGrids();
    if (k == 0)
        return;
    krLinear::Point P[8];
    corners(P);
    const krLinear::Point P0 = P[0];
    krLinear::Vector X, Y, Z;
    getScaledFrame(X, Y, Z);
    const double s = std::min(m_gridSpacing, static_cast<double>(kMaxGrids));
    auto rect = [&](const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c,
                    const krLinear::Point& d) {
        m_gridLines.push_back(epKernel::LineDrawData(blockPointFlt(a), blockPointFlt(b)));
        m_gridLines.push_back(epKernel::LineDrawData(blockPointFlt(b), blockPointFlt(c)));
        m_gridLines.push_back(epKernel::LineDrawData(blockPointFlt(c), blockPointFlt(d)));
        m_gridLines.push_back(epKernel::LineDrawData(blockPointFlt(d), blockPointFlt(a)));
    };
    const double td = blockFiniteOrZero(m_depth) / (s + 1.0);
    for (int j = 1; j <= k; ++j) {
        const krLinear::Vector o = (td * j) * m_z;
        rect(P0 + o, P0 + X + o, P0 + X + Y + o, P0 + Y + o);
    }
    const double th = blockFiniteOrZero(m_height) / (s + 1.0);
    for (int j = 1; j <= k; ++j) {
        const krLinear::Vector o = (th * j) * m_y;
        rect(P0 + o, P0 + X + o, P0 + X + o + Z, P0 + o + Z);
    }
    const double tw = blockFiniteOrZero(m_width) / (s + 1.0);
    for (int j = 1; j <= k; ++j) {
        const krLinear::Vector o = (tw * j) * m_x;
        rect(P0 + o, P0 + o + Z, P0 + o + Y + Z, P0 + o + Y);
    }
}

const kr::vector<epKernel::LineDrawData>& DesignBlock::getEdges()
{
    updateEdges();
    return m_edges;
}

const kr::vector<epKernel::LineDrawData>& DesignBlock::getGridLines()
{
    if (m_gridLines.empty())
        updateGridLines();
    return m_gridLines;
}

const kr::vector<kr::Reference<krGeom::CompactMesh>>& DesignBlock::getSides()
{
    updateSides();
    return m_sides;
}

void DesignBlock::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    auto* source = dynamic_cast<DesignBlock*>(context.getSource());
    if (!source)
        return;
    m_x = source->m_x;
    m_y = source->m_y;
    m_z = source->m_z;
    m_width = source->m_width;
    m_height = source->m_height;
    m_depth = source->m_depth;
    for (int i = 0; i < 3; ++i) {
        m_alpha[i] = source->m_alpha[i];
        m_anchor[i] = source->m_anchor[i];
    }
    m_opacityFader = source->m_opacityFader;
    m_gridSpacing = source->m_gridSpacing;
}

}  // namespace epCommonModel
