// The surface side of the tessellation cache: one mesh per surface, kept
// through changes of placement or look, dropped on a shape change and
// forgotten when the surface goes; empty surfaces give none.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "GeometryDefinitions/CompactMesh.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

krNUX::nuxCompactSurface flatPatch(double z)
{
    krNUX::nuxCompactSurface s(1, 1, 1, 1, 0, 0, 3, false);
    for (int i = -1; i <= 2; ++i) {
        s.knotU(i) = i < 1 ? 0.0 : 1.0;
        s.knotV(i) = i < 1 ? 0.0 : 1.0;
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            double* cv = s.CV(i, j);
            cv[0] = i;
            cv[1] = j;
            cv[2] = z;
        }
    s.modified();
    return s;
}

}  // namespace

TEST(SurfaceTessellation, OneMeshPerSurfaceUntilItsShapeChanges)
{
    NurbsSurface::registerType(cmAddIn());
    CMDoc d;
    TessellationManager& tm = TessellationManager::getInstance();
    EXPECT_TRUE(tm.getSurfaceTessellation(nullptr).isNull());
    kr::Reference<NurbsSurface> s = NurbsSurface::create(flatPatch(0.0), d.group.get(), 2);
    kr::Reference<krGeom::CompactMesh> first = tm.getSurfaceTessellation(s.get());
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(first->getNumVertices(), 0);
    EXPECT_EQ(tm.getSurfaceTessellation(s.get()).get(), first.get());

    epKernel::Transaction* t = d.start();
    s->setVisible(false);
    d.end(t);
    EXPECT_EQ(tm.getSurfaceTessellation(s.get()).get(), first.get());

    t = d.start();
    s->replaceSurface(flatPatch(3.0));
    d.end(t);
    EXPECT_FALSE(tm.hasSurface(s.get()));
    kr::Reference<krGeom::CompactMesh> second = tm.getSurfaceTessellation(s.get());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.get(), first.get());
    EXPECT_FLOAT_EQ(second->getVertices()[0].z, 3.0f);

    const NurbsSurface* gone = s.get();
    d.group->removeEntity(s.get());
    s = kr::Reference<NurbsSurface>();
    EXPECT_FALSE(tm.hasSurface(gone));
}

TEST(SurfaceTessellation, AnEmptySurfaceGivesNoMeshAndIsNotKept)
{
    NurbsSurface::registerType(cmAddIn());
    CMDoc d;
    kr::Reference<NurbsSurface> s = NurbsSurface::create(d.group.get(), 2);
    TessellationManager& tm = TessellationManager::getInstance();
    EXPECT_TRUE(tm.getSurfaceTessellation(s.get()).isNull());
    EXPECT_FALSE(tm.hasSurface(s.get()));
}
