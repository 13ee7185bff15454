// The stored NURBS surface: domains and their closure, replacing with
// undo and what it reports, transforms of an empty entity, and a surface
// read from a file that moves like one given by code.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// The bilinear patch over [0, 1]² with corners (0,0,z) (2,0,z) (0,3,z) (2,3,z).
krNUX::nuxCompactSurface patch(double z, int formU = 0)
{
    // With formU left at 0 the surface is open in u, and passing 1 marks it closed while the
    // corners stay where they are.
    krNUX::nuxCompactSurface s(1, 1, 1, 1, formU, 0, 3, false);
    // The four knots in each direction are indexed from -1, giving 0, 0, 1, 1, so both domains are
    // [0, 1].
    for (int i = -1; i <= 2; ++i) {
        s.knotU(i) = i < 1 ? 0.0 : 1.0;
        s.knotV(i) = i < 1 ? 0.0 : 1.0;
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // Control vertex (i, j) is (2i, 3j, z), so the patch maps (u, v) to (2u, 3v, z). The
            // tests work out their expected points from this.
            double* cv = s.CV(i, j);
            cv[0] = 2.0 * i;
            cv[1] = 3.0 * j;
            cv[2] = z;
        }
    // Knots and vertices were written in place through references and a raw pointer, so the
    // surface is told of the change once all of them are in.
    s.modified();
    return s;
}

// Every test in this file calls this before creating a surface, so in one process the registration
// runs repeatedly and has to tolerate that.
void registerSurfaceType()
{
    NurbsSurface::registerType(cmAddIn());
}

}  // namespace

TEST(NurbsSurface, DomainsEvaluationAndTheRedShaderOfAGivenSurface)
{
    registerSurfaceType();
    CMDoc d;
    kr::Reference<NurbsSurface> s = NurbsSurface::create(patch(1.0), d.group.get(), 2);
    ASSERT_FALSE(s.isNull());
    EXPECT_TRUE(s->isSurfaceSet());
    ASSERT_NE(s->getShader(), nullptr);
    krUtil::Color c;
    s->getShader()->getColor(c);
    EXPECT_EQ(c, krUtil::Color(1.0f, 0.0f, 0.0f, 1.0f));
    ParametricDomain u, v;
    s->getUDomain(u);
    s->getVDomain(v);
    EXPECT_EQ(u, ParametricDomain(0.0, 1.0, false));
    EXPECT_EQ(v, ParametricDomain(0.0, 1.0, false));
    krLinear::Point p;
    s->evalPoint(0.5, 0.5, p);
    // With the mapping (2u, 3v, z), the middle of the domain gives (1, 1.5, 1).
    EXPECT_EQ(p, krLinear::Point(1.0, 1.5, 1.0));
    // The edges at u = 0 and u = 1 are still 2 apart here, so the closure reported below comes
    // from the form flag and not from coinciding geometry.
    kr::Reference<NurbsSurface> closed = NurbsSurface::create(patch(0.0, 1), d.group.get(), 2);
    closed->getUDomain(u);
    EXPECT_TRUE(u.isClosed());
    // A surface made with neither geometry nor a group gets no shader, so callers must expect
    // null.
    EXPECT_EQ(NurbsSurface::create(nullptr, 0)->getShader(), nullptr);
}

TEST(NurbsSurface, ReplacingIsUndoneWithAShapeReportAndOtherUndoReportsNothing)
{
    registerSurfaceType();
    CMDoc d;
    kr::Reference<NurbsSurface> s = NurbsSurface::create(patch(1.0), d.group.get(), 2);
    // The log is attached after creation, so it counts just the reports of the edits that follow.
    ModLog log(s.get());
    epKernel::Transaction* t = d.start();
    s->replaceSurface(patch(4.0));
    d.end(t);
    EXPECT_EQ(log.count(Entity::eShape), 1);
    ASSERT_TRUE(d.undo());
    // The count is cumulative: one report from the replacement and one from its undo.
    EXPECT_EQ(log.count(Entity::eShape), 2);
    krLinear::Point p;
    s->evalPoint(0, 0, p);
    EXPECT_EQ(p[2], 1.0);

    t = d.start();
    s->setVisible(false);
    d.end(t);
    // Taken after the edit and before the undo, so that a shape report caused by undoing the
    // visibility change alone would show as a difference.
    const int before = log.count(Entity::eShape);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(log.count(Entity::eShape), before);
}

TEST(NurbsSurface, TransformMovesAGivenSurfaceAndRecordsAnEmptyOne)
{
    registerSurfaceType();
    CMDoc d;
    kr::Reference<NurbsSurface> empty = NurbsSurface::create(d.group.get(), 2);
    epKernel::Transaction* t = d.start();
    krLinear::AffineMatrix up(1.0);
    up.translate(krLinear::Vector(0, 0, 5));
    empty->transform(up);
    // The transform is recorded even though there is no surface to move, and it must not bring one
    // into being.
    EXPECT_TRUE(recorded(t, empty.get()));
    EXPECT_FALSE(empty->isSurfaceSet());
    d.end(t);

    kr::Reference<NurbsSurface> s = NurbsSurface::create(patch(1.0), d.group.get(), 2);
    // Mirroring in z = 0 turns z = 1 into -1 and leaves x and y alone, so the corner (2, 3, 1)
    // goes to (2, 3, -1).
    s->mirror(krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1)));
    krLinear::Point p;
    s->evalPoint(1, 1, p);
    EXPECT_EQ(p, krLinear::Point(2, 3, -1));
}

// A surface read from a current file comes straight into the member; it
// must move like any other.
TEST(NurbsSurface, AReadSurfaceCountsAsSet)
{
    registerSurfaceType();
    TempFolder dir;
    // The ids outlive the block below, while the pointers into the first document do not. They are
    // the way to find the same entities after loading.
    uint64_t id = 0, groupId = 0;
    {
        CMDoc d(true);
        kr::Reference<NurbsSurface> s = NurbsSurface::create(patch(2.0), d.group.get(), 0);
        id = s->getId();
        groupId = d.group->getId();
        ASSERT_TRUE(saveAs(d, dir.path + "/surface.ils"));
    }
    Opened o = open(dir.path + "/surface.ils");
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* group = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(group, nullptr);
    auto* s = dynamic_cast<NurbsSurface*>(group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isSurfaceSet());
    krLinear::AffineMatrix up(1.0);
    up.translate(krLinear::Vector(0, 0, 5));
    s->transform(up);
    krLinear::Point p;
    s->evalPoint(0, 0, p);
    // The stored height 2 plus the translation 5. A surface taken for empty after reading would
    // not have moved.
    EXPECT_EQ(p[2], 7.0);
}
