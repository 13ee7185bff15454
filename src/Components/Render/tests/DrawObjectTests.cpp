/*
 * Checks the draw object helpers: format codes and size queries, the iterator that reports changes
 * of algorithm and format, the pass counter, per-object textures, the texture cache and the filter
 * settings. The test classes replace rendering with records: the iterator logs its hooks as
 * strings, and the machine and its textures count calls. Objects point to algorithms, meshes and
 * textures that the tests keep, so these must outlive their use. Several checks depend on the
 * exact order of hooks or on results from an earlier request.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Base/Utility/String.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "RasterImage/Image.h"
#include "Render/DrawObject.h"
#include "Render/RenderState.h"
#include "Render/tests/NullTestMachine.h"

using namespace krRen;

namespace {

class DrawTestAlg : public ShadingAlg {
public:
    explicit DrawTestAlg(char name) : m_name(name) {}
    bool isSameAlg(const ShadingAlg& other) const override
    {
        // The cast is unchecked, so it is valid only while each algorithm compared is a
        // DrawTestAlg. Two separate algorithms with the same letter count as the same.
        return m_name == static_cast<const DrawTestAlg&>(other).m_name;
    }
    char m_name;
};

// Holds plain pointers and deletes nothing itself; the test that builds it keeps the algorithm,
// texture and meshes alive.
class DrawTestObject : public DrawObject {
public:
    DrawTestObject(ShadingAlg* alg, bool flag, PerObjTexture* texture = nullptr, DrawObject* first = nullptr)
        : DrawObject(first), m_alg(alg), m_flag(flag), m_texture(texture)
    {
    }
    ShadingAlg* getShadingAlg() override { return m_alg; }
    void getMeshes(kr::vector<krGeom::PointMesh*>& meshes) const override
    {
        // Null entries are passed on as they are, which leaves it to getNumVertices to skip them.
        for (krGeom::PointMesh* m : m_meshes)
            meshes.push_back(m);
    }
    PerObjTexture* getPerObjTexture() override { return m_texture; }
    bool formatFlag() override { return m_flag; }

    ShadingAlg* m_alg;
    bool m_flag;
    PerObjTexture* m_texture;
    std::vector<krGeom::PointMesh*> m_meshes;
};

class DrawTestIterator : public DrawObjIterator {
public:
    using DrawObjIterator::DrawObjIterator;
    // Hooks called while the base constructor runs could not reach the overrides below, and this
    // list would not exist yet. It therefore holds only calls made after construction.
    std::vector<std::string> calls;

protected:
    void beginShadingAlg(ShadingAlg& a) override { calls.push_back(std::string("beginAlg ") + name(a)); }
    void beginDataFormat() override { calls.push_back("beginFormat"); }
    void endDataFormat() override { calls.push_back("endFormat"); }
    void endShadingAlg(ShadingAlg& a) override { calls.push_back(std::string("endAlg ") + name(a)); }

private:
    static char name(ShadingAlg& a) { return static_cast<DrawTestAlg&>(a).m_name; }
};

// The caller receives ownership. The tests pass the image on to pushImage and never delete it
// themselves.
krImage::Image* drawTestImage(int w, int h)
{
    auto* image = new krImage::TypedImage<krImage::Byte4>;
    image->resize(w, h);
    return image;
}

// The count lives outside the texture, so it can be read without holding the texture and can be
// shared by all textures from one machine.
class DrawTestTexture : public Tex2D {
public:
    explicit DrawTestTexture(int* applied) : m_applied(applied) {}
    void applyFilterMethod(MinificationFilter, MagnificationFilter) override { ++*m_applied; }
    void raiseApplyNow() { m_applyNow = true; }
    int* m_applied;
};

class DrawTestMachine : public NullTestMachine {
public:
    Tex2D* createTexture2D() override
    {
        // Counted before the choice between a texture and null, so requests answered with null are
        // included.
        ++made;
        return withTextures ? new DrawTestTexture(&applied) : nullptr;
    }
    bool withTextures = true;
    int made = 0;
    int applied = 0;
};

}  // namespace

TEST(DrawObject, TextureResolutionFormatCodeAndVertexCounts)
{
    DrawTestAlg a('A');
    PerObjTexture* texture = new PerObjTexture;
    texture->pushImage(drawTestImage(256, 128));
    // The null image stays in the list but adds no resolution: 256 * 128 + 64 * 64 = 32768 + 4096
    // = 36864.
    texture->pushImage(nullptr);
    texture->pushImage(drawTestImage(64, 64));
    DrawTestObject textured(&a, false, texture);
    EXPECT_EQ(getTextureResolution(textured), 36864);
    // Having a texture contributes 2 to the code and the format flag 1, so the codes run from 0 to
    // 3. The invalid code 4 lies just above them.
    EXPECT_EQ(textured.orderedFormatCode(), 2);
    textured.m_flag = true;
    EXPECT_EQ(textured.orderedFormatCode(), 3);

    DrawTestObject plain(&a, true);
    EXPECT_EQ(getTextureResolution(plain), 0);
    EXPECT_EQ(plain.orderedFormatCode(), 1);
    EXPECT_EQ(DrawObject::invalidFormatCode(), 4);

    const krGeom::MeshVertex v[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    krGeom::CompactMesh four(4, v), three(3, v);
    // The null mesh counts as no vertices, so this object has 4 + 3 = 7; the second object's 3
    // bring the list to 10.
    plain.m_meshes = {&four, nullptr, &three};
    textured.m_meshes = {&three};
    EXPECT_EQ(getNumVertices(plain), 7);
    kr::vector<DrawObject*> objects;
    objects.push_back(&plain);
    objects.push_back(&textured);
    EXPECT_EQ(getNumVertices(objects), 10);
    // The object still holds this pointer, so its texture must not be queried after the delete.
    delete texture;
}

TEST(DrawObject, InstancesShareTheirFirst)
{
    DrawTestAlg a('A');
    DrawTestObject first(&a, false);
    DrawTestObject inst(&a, false, nullptr, &first);
    EXPECT_TRUE(first.isFirstInstance());
    EXPECT_EQ(first.getFirstInstance(), &first);
    EXPECT_FALSE(inst.isFirstInstance());
    EXPECT_EQ(inst.getFirstInstance(), &first);
}

TEST(DrawObjIterator, HooksRunOnlyAtChanges)
{
    DrawTestAlg a('A'), b('B');
    // The format codes are 0, 0, 1 and 1. The first step changes nothing, the second only the
    // format and the third only the algorithm, so each transition is seen separately.
    DrawTestObject a0(&a, false), a0b(&a, false), a1(&a, true), b1(&b, true);
    kr::list<DrawObject*> list;
    for (DrawObject* o : {static_cast<DrawObject*>(&a0), static_cast<DrawObject*>(&a0b),
                          static_cast<DrawObject*>(&a1), static_cast<DrawObject*>(&b1)})
        list.push_back(o);

    DrawTestIterator it(list);
    // The first object's algorithm and format are already current without a logged begin hook, so
    // code that needs a begin step for the first object cannot wait for next().
    EXPECT_TRUE(it.calls.empty());
    EXPECT_EQ(*it, &a0);
    EXPECT_EQ(it.currentFormatCode(), 0);
    it.next();
    EXPECT_TRUE(it.calls.empty());
    it.next();
    EXPECT_EQ(it.calls, (std::vector<std::string>{"endFormat", "beginFormat"}));
    it.calls.clear();
    it.next();
    EXPECT_EQ(it.calls, (std::vector<std::string>{"endAlg A", "beginAlg B"}));
    it.calls.clear();
    // Stepping past the last object closes what is still open, format before algorithm, and leaves
    // a null algorithm and the invalid code. One more next() must not close them again.
    it.next();
    EXPECT_TRUE(it.end());
    EXPECT_EQ(it.calls, (std::vector<std::string>{"endFormat", "endAlg B"}));
    EXPECT_EQ(it.currentShadingAlg(), nullptr);
    EXPECT_EQ(it.currentFormatCode(), 4);
    it.calls.clear();
    it.next();
    EXPECT_TRUE(it.calls.empty());

    // Both changing at once: end format, end algorithm, begin algorithm, begin format.
    kr::list<DrawObject*> mixed;
    mixed.push_back(&a0);
    mixed.push_back(&b1);
    DrawTestIterator both(mixed);
    both.next();
    EXPECT_EQ(both.calls, (std::vector<std::string>{"endFormat", "endAlg A", "beginAlg B", "beginFormat"}));

    kr::list<DrawObject*> empty;
    DrawTestIterator none(empty);
    EXPECT_TRUE(none.end());
    EXPECT_EQ(none.currentFormatCode(), 4);
}

TEST(PassContext, PassesCountUpToAllDone)
{
    PassContext passes;
    ShaderProfile p0, p1;
    p1.setConstantTransparencyColor(krImage::FloatPixel4<float>(0.1f, 0.2f, 0.3f, 0.4f));
    passes.addPass(p0);
    passes.addPass(p1);
    EXPECT_EQ(passes.getTotalPasses(), 2);
    std::vector<int> seen = {passes.currentPassNo()};
    // Two passes and three steps give 0, 1, 2, 2. The number stops at the total, which means all
    // done and is not a valid index for getPass.
    for (int i = 0; i < 3; ++i) {
        passes.nextPass();
        seen.push_back(passes.currentPassNo());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2}));

    ShaderProfile out;
    passes.getPass(1, out);
    krImage::FloatPixel4<float> c;
    out.getConstantTransparencyColor(c);
    EXPECT_EQ(c.g, 0.2f);
    EXPECT_EQ(c.a, 0.4f);
    EXPECT_THROW(passes.getPass(2, out), std::out_of_range);

    passes.reset();
    EXPECT_EQ(passes.getTotalPasses(), 0);
    EXPECT_EQ(passes.currentPassNo(), 0);
    // With no passes left, 0 already equals the total, so the step must not advance.
    passes.nextPass();
    EXPECT_EQ(passes.currentPassNo(), 0);
}

TEST(PerObjTexture, OwnsClonesAndBoundsImageAccess)
{
    PerObjTexture texture;
    texture.pushImage(drawTestImage(4, 2));
    texture.pushImage(drawTestImage(3, 3));
    texture.setChordLength(true);
    // Indices just outside either end return null here, unlike getPass, which throws.
    EXPECT_EQ(texture.getImage(-1), nullptr);
    EXPECT_EQ(texture.getImage(texture.getNumImages()), nullptr);
    // The size is a fixed 8 bytes plus the bytes of each image, which is why clearing the copy
    // below brings it back to 8.
    EXPECT_EQ(texture.getSizeInBytes(), 8 + texture.getImage(0)->byteSize() + texture.getImage(1)->byteSize());

    // The clone carries the chord-length flag and has images of its own, and the caller must
    // delete it.
    PerObjTexture* copy = texture.clone();
    ASSERT_EQ(copy->getNumImages(), 2);
    EXPECT_NE(copy->getImage(0), texture.getImage(0));
    EXPECT_EQ(copy->getImage(1)->xSize(), 3);
    EXPECT_TRUE(copy->isChordLength());
    copy->clearImages();
    EXPECT_EQ(copy->getNumImages(), 0);
    EXPECT_EQ(copy->getSizeInBytes(), 8u);
    delete copy;
}

TEST(TextureCache, MakesOnFirstRequestAndReleases)
{
    // Declared before the cache so that it is destroyed after it; the textures made here keep a
    // pointer to the machine's counter.
    DrawTestMachine machine;
    TextureCache cache(machine);
    bool created = false;
    const krString::IString name(u"wood");
    Tex2D* t = cache.getTexture(name, created);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(cache.getTexture(name, created), t);
    EXPECT_FALSE(created);
    // Numbers and names are separate keys, so this request makes a second texture while the named
    // one stays cached.
    Tex2D* byId = cache.getTexture(7, created);
    EXPECT_TRUE(created);
    EXPECT_NE(byId, t);
    EXPECT_EQ(cache.getTexture(7, created), byId);
    EXPECT_FALSE(created);

    cache.releaseTexture(name);
    // Releasing a name or number that was never requested does nothing.
    cache.releaseTexture(krString::IString(u"absent"));
    cache.releaseTexture(99);
    // The flag shows the renewal, since a new texture might have the old one's address. The three
    // made are the first wood, number 7 and the second wood.
    cache.getTexture(name, created);
    EXPECT_TRUE(created);
    EXPECT_EQ(machine.made, 3);

    // A machine without textures: null stored once, then found.
    DrawTestMachine bare;
    bare.withTextures = false;
    TextureCache none(bare);
    EXPECT_EQ(none.getTexture(1, created), nullptr);
    EXPECT_TRUE(created);
    // The stored null counts as a found entry, so the machine is not asked again and made stays at
    // 1.
    EXPECT_EQ(none.getTexture(1, created), nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(bare.made, 1);
}

TEST(Tex2D, FiltersReachTheDeviceOnlyWhenApplyNowIsUp)
{
    int applied = 0;
    DrawTestTexture tex(&applied);
    EXPECT_EQ(tex.getUnit(), 0);
    EXPECT_EQ(tex.width(), 0);
    EXPECT_FALSE(tex.isDataSet());
    tex.setUnit(2);
    EXPECT_EQ(tex.getUnit(), 2);
    // With the apply flag down the filters are only remembered, and the getters already return
    // them. Once it is raised, the next call also reaches applyFilterMethod.
    tex.setFilterMethod(eMinLinear, eMagLinear);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(tex.getMinFilter(), eMinLinear);
    tex.raiseApplyNow();
    tex.setFilterMethod(eMinNearest, eMagLinear);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(tex.getMinFilter(), eMinNearest);
}
