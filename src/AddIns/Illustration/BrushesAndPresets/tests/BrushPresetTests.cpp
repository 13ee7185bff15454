// Brush presets in the application's preset group: how they are named and
// made from brushes, their icons and edge types, what they store, and how
// brushes take them back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetsDocument.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Brush;
using epIllustration::FillInfo;
using epIllustration::BrushAttribute;
using epIllustration::BrushPreset;
using epIllustration::Brushes;
using epIllustration::BuiltInBrush;
using epIllustration::BuiltInBrushAttribute;
using epIllustration::BuiltInBrushDefn;
using epIllustration::BuiltInBrushPreset;
using epIllustration::BuiltInTipDefn;
using epIllustration::CustomBrush;
using epIllustration::CustomBrushAttribute;
using epIllustration::CustomBrushDefn;
using epIllustration::CustomBrushPreset;
using epIllustration::Image;

namespace {

// Makes an image outside any document whose bytes all hold the same value, so one pixel is enough
// to check the whole. The size is computed as size_t from the first factor on, which keeps large
// dimensions from overflowing int.
kr::Reference<Image> iconOf(int w, int h, int c, uint8_t value)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved));
    std::memset(m->getDataPtr(), value, size_t(w) * h * c);
    kr::Reference<Image> image = Image::create(nullptr, 6);
    image->setNumChannel(c);
    image->setWQMImage(kr::TempReference<ilWQMImage>(m.get()), false);
    return image;
}

// A presets document of the application with one brush gallery, and the
// marker, blur and custom brushes in the brush list.
struct PresetFixture : ::testing::Test {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<Brushes> list;
    // Galleries are kept by id and looked up on use, since the preset factories also take the id
    // and not a pointer.
    uint64_t gallery = 0;
    void SetUp() override
    {
        brushtest::registerBrushTypes();
        // The application's gallery document and the preset manager outlive a single test. Both
        // are cleared before the new document is installed, so presets of an earlier test cannot
        // show up in the counts below.
        epKernel::Application::instance().clearGalleryDoc();
        epCommonModel::PresetManager::cleanUp();
        doc = epIllustration::Illustration::create(0);
        epKernel::Application::instance().setGalleryDoc(kr::Reference<epKernel::Document>(doc.get()), true);
        // The gallery is created in the document's own group, so the document has to exist first.
        gallery = epKernel::PresetGallery::create(doc->getGalleryGroup(), 1, 0)->getId();
        list = Brushes::create();
        // The marker gets a GUID of its own, which a preset made from it must carry. The pencil
        // and the blur brush share "other", so their GUIDs cannot be used to tell them apart.
        for (int32_t t : {2, 3, 13})
            BuiltInBrushDefn(t, Brush::toBrushName(t), krString::IString(u"label"))
                .guid(t == 3 ? "A8C4B91F-8B74-4eed-929B-A3172B7BB1E4" : "other")
                .sizeMinMax(1, 20)
                .sizeDefault(5)
                .intensityDefault(50)
                .tip(BuiltInTipDefn("Sharp", krString::IString(u"Sharp")).radiusMinMaxFactors(1, 1));
        CustomBrushDefn(19, "CustomBrush", krString::IString(u"Custom")).guid("custom").minRadius(1).maxRadius(8);
    }
    void TearDown() override
    {
        // The document read back is released first, while the application's gallery document and
        // the preset manager are still in place.
        reopened.reset();
        list->shutdown(false);
        epKernel::Application::instance().clearGalleryDoc();
        epCommonModel::PresetManager::cleanUp();
    }
    epKernel::PresetGallery* brushes() const { return doc->getGalleryGroup()->getGallery(gallery); }
    // Index -1 asks for the newest preset. The pointer owns nothing and the answer changes with
    // each added preset, so a test that needs an earlier preset later must take a reference to it.
    BrushPreset* last() const
    {
        epKernel::PresetGallery* g = brushes();
        return g->getNumberOfPresets() ? BrushPreset::getAsBrushPreset(g->getPreset(-1).get()) : nullptr;
    }
    // Reads the name through last without a check, so the gallery must hold a preset.
    std::string lastName() const { return dmtest::utf8(krString::IString(last()->getName())); }
    // The first gallery of the presets document written to path and read
    // back, or null.
    std::unique_ptr<brushtest::ReadGalleries> reopened;
    // The result is owned by reopened: it is valid until the next call of this method or TearDown.
    // It comes from a separate document, so values found in it have been through the file and are
    // not the ones in memory.
    epKernel::PresetGallery* saveAndReopen(const std::string& path)
    {
        // Both the document and its contents are marked as changed before saving, so the write
        // does not depend on what earlier steps have flagged.
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        if (!doc->saveAs(dmtest::wide(path), true))
            return nullptr;
        // Assigning here frees a document read by an earlier call, and with it the galleries that
        // call returned.
        reopened = std::make_unique<brushtest::ReadGalleries>(path);
        return reopened->doc.isNull() ? nullptr : reopened->gallery(0);
    }
};

}  // namespace

TEST_F(PresetFixture, NamesDefaultAndTakenNamesTurnUnique)
{
    // The numbers after the name are brush type, tip, size, intensity and rotation. An empty name
    // is replaced by a default that depends on the kind of preset: "Brush" here, "CustomBrush" for
    // the custom one below.
    BuiltInBrushPreset::create(gallery, krString::IString(), 1, 0, 2, 50, 0);
    EXPECT_EQ(lastName(), "Brush");
    const std::string shown = dmtest::utf8(last()->getDisplayName());
    CustomBrushPreset::create(gallery, krString::IString(), kr::Reference<CustomBrushAttribute>(), kr::Reference<Image>(),
                              kr::Reference<Image>(), "g");
    EXPECT_EQ(lastName(), "CustomBrush");
    // Presets number brush types differently from the brush list: the custom brush is 19 there and
    // 7 here, and the marker is 3 there and 2 here.
    EXPECT_EQ(last()->getBrushType(), 7);
    // The name is already taken, so the preset gets a different display name but is still added.
    // The gallery and the preset manager must then agree on three presets.
    BuiltInBrushPreset::create(gallery, krString::IString(u"Brush"), 1, 0, 2, 50, 0);
    EXPECT_NE(dmtest::utf8(last()->getDisplayName()), shown);
    EXPECT_EQ(brushes()->getNumberOfPresets(), 3);
    EXPECT_EQ(epCommonModel::PresetManager::getInstance()->getPresets(gallery).size(), 3u);
    // No such gallery: nothing.
    BuiltInBrushPreset::create(gallery + 1000, krString::IString(u"Lost"), 1, 0, 2, 50, 0);
    EXPECT_EQ(brushes()->getNumberOfPresets(), 3);
}

TEST_F(PresetFixture, PresetsFromBrushes)
{
    // The brush makes the preset and translates its own type 3 into the preset's type 2, while the
    // GUID of its definition is passed on unchanged.
    list->getBrush(3)->createBrushPreset(gallery, krString::IString(u"Mine"));
    ASSERT_NE(last(), nullptr);
    EXPECT_EQ(last()->getBrushType(), 2);
    EXPECT_EQ(std::string(last()->getGuid().asChar()), "A8C4B91F-8B74-4eed-929B-A3172B7BB1E4");
    EXPECT_TRUE(last()->isBuiltIn());
    // The preset keeps its own copy of the attribute.
    EXPECT_NE(last()->getBrushAttribute().get(), list->getBrush(3)->getBrushAttribute().get());
    // An effect brush such as blur makes no preset; the request passes without an error and the
    // count stays the same.
    const int before = brushes()->getNumberOfPresets();
    list->getBrush(13)->createBrushPreset(gallery, krString::IString(u"Blur"));
    EXPECT_EQ(brushes()->getNumberOfPresets(), before);

    auto* pencil = BuiltInBrush::getAsBuiltInBrush(list->getBrush(2));
    // A built-in brush can also be turned into a custom preset. Each one gets a fresh GUID, even
    // with the same brush and the same name, so two presets made this way are not taken for one
    // brush.
    pencil->createCustomBrushPreset(gallery, krString::IString(u"Look"));
    // The GUID is copied into a string because last refers to another preset after the next call.
    const std::string first = last()->getGuid().asChar();
    EXPECT_TRUE(last()->isCustom());
    pencil->createCustomBrushPreset(gallery, krString::IString(u"Look"));
    EXPECT_NE(std::string(last()->getGuid().asChar()), first);
}

TEST_F(PresetFixture, EdgeTypesAndOtherKindAccessors)
{
    kr::Reference<CustomBrushPreset> p = CustomBrushPreset::create(nullptr, 0);
    // Edge types 2 and 7 are both stored as profile type 4, so the profile type alone cannot tell
    // which of them was set.
    for (int edge : {2, 7}) {
        p->setEdgeType(edge);
        EXPECT_EQ(int(p->getCustomBrushAttribute()->getProfileType()), 4);
    }
    p->setEdgeType(3);
    EXPECT_EQ(p->getEdgeType(), 3);
    // Nine is not a profile type the edge types know, and reading it back as an edge gives 0
    // instead of an unmatched number.
    p->getCustomBrushAttribute()->setProfileType(static_cast<BrushProfile::BrushProfileType>(9));
    EXPECT_EQ(p->getEdgeType(), 0);

    // An attribute of the other kind: the accessors leave it alone.
    kr::Reference<BuiltInBrushPreset> b = BuiltInBrushPreset::create(nullptr, 0);
    // The preset accepts an attribute of the custom kind as a plain BrushAttribute. From then on
    // its own setters do nothing, its getters answer 0, and the typed accessor returns null, which
    // callers must check.
    b->setBrushAttribute(kr::Reference<BrushAttribute>(CustomBrushAttribute::create(nullptr).get()));
    b->setTip(4);
    b->setSize(9);
    EXPECT_EQ(b->getTip(), 0);
    EXPECT_EQ(b->getSize(), 0);
    EXPECT_EQ(b->getBuiltInBrushAttribute(), nullptr);
    // The same holds the other way round: a custom preset with a built-in attribute ignores a
    // radius or an edge type and reports 0 for both.
    p->setBrushAttribute(kr::Reference<BrushAttribute>(BuiltInBrushAttribute::create(nullptr).get()));
    p->setMinRadius(3);
    p->setEdgeType(2);
    EXPECT_EQ(p->getMinRadius(), 0);
    EXPECT_EQ(p->getEdgeType(), 0);
}

TEST_F(PresetFixture, IconAtItsOwnSizeIsTheIconItself)
{
    kr::Reference<BuiltInBrushPreset> p = BuiltInBrushPreset::create(nullptr, 0);
    // Without an icon image there is nothing to scale, so the result is null and callers must be
    // ready for it.
    EXPECT_TRUE(p->createIcon(64, 64).isNull());
    p->setIconImage(iconOf(64, 64, 4, 90));
    // Setting an icon also marks its image so that the proxy is stored with the document.
    EXPECT_TRUE(p->getIconImage()->shouldPersistProxy());
    kr::TempReference<ilImage> same = p->createIcon(64, 64);
    ASSERT_FALSE(same.isNull());
    // The requested size equals the icon's own, so no copy is made and the caller shares the
    // preset's pixels. Writing to the result would change the preset's icon.
    EXPECT_EQ(same.get(), static_cast<ilImage*>(p->getIconImage()->getWQMImage(false).get()));
    kr::TempReference<ilImage> half = p->createIcon(32, 32);
    ASSERT_FALSE(half.isNull());
    EXPECT_EQ(half->getWidth(), 32);
    EXPECT_EQ(half->getHeight(), 32);
    ilPixel px;
    half->getPixel(10, 10, px);
    // All source pixels hold 90, so the scaled icon must too, whatever way neighbouring pixels are
    // blended.
    EXPECT_EQ(int(px.getElem(0)), 90);
    // An icon with one channel gives no result when it has to be scaled, even though its size
    // would allow it.
    p->setIconImage(iconOf(16, 16, 1, 90));
    EXPECT_TRUE(p->createIcon(8, 8).isNull());
}

TEST_F(PresetFixture, BrushesTakeMatchingPresetsOnly)
{
    // A marker preset with size 17, intensity 80 and rotation 10; its type 2 stands for brush type
    // 3 in the list.
    BuiltInBrushPreset::create(gallery, krString::IString(u"Fat marker"), 2, 0, 17, 80, 10);
    // The reference keeps hold of this preset, since last moves on when the next one is added.
    kr::Reference<BrushPreset> marker(last());
    BuiltInBrushPreset::create(gallery, krString::IString(u"Pencil"), 1, 0, 3, 20, 0);
    kr::Reference<BrushPreset> pencil(last());

    auto* markerBrush = BuiltInBrush::getAsBuiltInBrush(list->getBrush(3));
    // The selection type is not among the things a preset changes. It is set beforehand to show
    // that applying one leaves it at 2.
    markerBrush->setSelectionType(2);
    // Applying through the list finds the brush that fits the preset, makes it current and then
    // hands it the settings.
    list->applyBrushPreset(marker);
    EXPECT_EQ(list->getCurrentBrush(), list->getBrush(3));
    EXPECT_EQ(markerBrush->getSize(), 17);
    EXPECT_EQ(markerBrush->getRotation(), 10);
    EXPECT_EQ(markerBrush->getSelectionType(), 2);
    // The brush works on its own copy of the attribute. With a shared object, changing the brush
    // afterwards would alter the stored preset.
    EXPECT_NE(markerBrush->getBrushAttribute().get(), marker->getBrushAttribute().get());

    // The marker turns down a pencil preset without an error and stays at size 17.
    markerBrush->applyBrushPreset(pencil);
    EXPECT_EQ(markerBrush->getSize(), 17);
    auto* blur = BuiltInBrush::getAsBuiltInBrush(list->getBrush(13));
    // The blur brush has no presets of its own kind and does take the pencil's, so its size
    // becomes 3.
    blur->applyBrushPreset(pencil);
    EXPECT_EQ(blur->getSize(), 3);
}

TEST_F(PresetFixture, CustomPresetStampFollowsOnlyANewGuid)
{
    auto* custom = CustomBrush::getAsCustomBrush(list->getBrush(19));
    kr::Reference<CustomBrushAttribute> a = CustomBrushAttribute::create(nullptr);
    // The upper end of 40 lies far above the 8 given to the fixture's custom brush, so the brush
    // must have taken the range from the preset and not held it to its own limit.
    a->setRadiusRange(4, 40);
    CustomBrushPreset::create(gallery, krString::IString(u"Leaf"), a, iconOf(8, 8, 1, 200), kr::Reference<Image>(),
                              "leaf");
    kr::Reference<BrushPreset> leaf(last());
    list->applyBrushPreset(leaf);
    EXPECT_EQ(list->getCurrentBrush(), list->getBrush(19));
    EXPECT_EQ(custom->getMaxRadius(), 40);
    // The brush's definition takes over the preset's GUID. That GUID later decides whether the
    // stamp is replaced.
    EXPECT_EQ(std::string(custom->getBrushDefn()->getGuid().asChar()), "leaf");
    ASSERT_FALSE(custom->getStampImage().isNull());
    // Unlike the attribute, the stamp image is shared: brush and preset refer to the same object.
    EXPECT_EQ(custom->getStampImage().get(), static_cast<CustomBrushPreset*>(leaf.get())->getStampImage().get());

    // The same GUID again: the stamp the brush holds stays.
    custom->setStampImage(kr::Reference<Image>());
    // The radius is changed inside the stored preset while the brush has no stamp. Applying it
    // again brings the radius to 50, yet the stamp stays empty because the GUID "leaf" is already
    // the brush's own.
    static_cast<CustomBrushAttribute*>(leaf->getBrushAttribute().get())->setMaxRadius(50);
    custom->applyBrushPreset(leaf);
    EXPECT_EQ(custom->getMaxRadius(), 50);
    EXPECT_TRUE(custom->getStampImage().isNull());

    BuiltInBrushPreset::create(gallery, krString::IString(u"Pencil"), 1, 0, 3, 20, 0);
    // A built-in preset does not fit the custom brush and leaves its radius at 50.
    custom->applyBrushPreset(kr::Reference<BrushPreset>(last()));
    EXPECT_EQ(custom->getMaxRadius(), 50);
}

TEST_F(PresetFixture, PresetsSurviveTheirDocument)
{
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/brushes.ils";
    // Values that differ from one another and from zero are chosen, so a member that is lost or
    // swapped in the file shows up as a wrong number.
    kr::Reference<BuiltInBrushAttribute> b = BuiltInBrushAttribute::create(nullptr);
    b->setTip(1);
    b->setSize(7.5);
    b->setIntensity(33);
    b->setRotation(12);
    BuiltInBrushPreset::create(gallery, krString::IString(u"Ink"), 2, b, iconOf(4, 4, 4, 60), "ink-guid");
    kr::Reference<CustomBrushAttribute> c = CustomBrushAttribute::create(nullptr);
    c->setRadiusRange(2, 9);
    // Four values are two points, x and y in turn. They are only stored here, so the check after
    // reading is on the number of values.
    c->setProfilePoints({0, 1, 0.5, 0.5});
    c->setBrushMode(epIllustration::BrushParams::eMarker);
    CustomBrushPreset::create(gallery, krString::IString(u"Stamp"), c, iconOf(6, 6, 1, 30), kr::Reference<Image>(),
                              "stamp-guid");
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(doc->saveAs(dmtest::wide(path), true));

    // Reads the file into a document of its own, so none of the objects created above can satisfy
    // the checks below.
    brushtest::ReadGalleries read(path);
    ASSERT_FALSE(read.doc.isNull());
    epKernel::PresetGallery* g = read.gallery(0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getNumberOfPresets(), 2);
    // The dynamic cast checks that reading has made the right class, not merely some preset. Order
    // matters as well: the built-in one was added first and must come back at index 0.
    auto* ink = dynamic_cast<BuiltInBrushPreset*>(g->getPreset(0).get());
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->getBrushType(), 2);
    EXPECT_EQ(ink->getTip(), 1);
    EXPECT_EQ(ink->getSize(), 7.5);
    EXPECT_EQ(ink->getIntensity(), 33);
    // Slant and rotation are one value under two names, so the rotation of 12 set above is found
    // here.
    EXPECT_EQ(ink->getSlant(), 12);
    EXPECT_EQ(std::string(ink->getGuid().asChar()), "ink-guid");
    ASSERT_FALSE(ink->getIconImage().isNull());
    auto* stamp = dynamic_cast<CustomBrushPreset*>(g->getPreset(1).get());
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->getMaxRadius(), 9);
    EXPECT_EQ(stamp->getCustomBrushAttribute()->getProfilePoints().size(), 4);
    EXPECT_EQ(stamp->getBrushMode(), int(epIllustration::BrushParams::eMarker));
    ASSERT_FALSE(stamp->getStampImage().isNull());
    // The stamp comes back with its single channel and is not widened to colour.
    EXPECT_EQ(stamp->getStampImage()->getWQMImage(true)->getCsize(), 1);
}

TEST_F(PresetFixture, GalleriesOfBrushesAndFills)
{
    epKernel::GalleryGroup* group = doc->getGalleryGroup();
    kr::Reference<epIllustration::BrushGallery> b = epIllustration::BrushGallery::create(group, 0);
    kr::Reference<epIllustration::FillGallery> f = epIllustration::FillGallery::create(group, 0);
    ASSERT_FALSE(b.isNull());
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(b->getGalleryType(), 1);
    EXPECT_EQ(f->getGalleryType(), 3);
    // A name given by the user does not change the display label, which stays the name of the
    // gallery's kind.
    b->setUserDisplayName("Mine");
    EXPECT_EQ(dmtest::utf8(b->getDisplayLabel()), "BrushGallery");
    EXPECT_EQ(dmtest::utf8(f->getDisplayLabel()), "FillGallery");

    kr::Reference<BuiltInBrushPreset> p = BuiltInBrushPreset::create(group, 0);
    // The first insertion ties the preset to the gallery by its id. Inserting the same object
    // again is refused, so the count stays at one and no preset is listed twice.
    EXPECT_TRUE(b->insertPreset(kr::Reference<epKernel::Preset>(p.get())));
    EXPECT_FALSE(b->insertPreset(kr::Reference<epKernel::Preset>(p.get())));
    EXPECT_EQ(b->getNumberOfPresets(), 1);
    EXPECT_EQ(p->getGalleryId(), b->getId());

    // A document refuses galleries as members.
    EXPECT_TRUE(epIllustration::BrushGallery::create(doc.get(), 0).isNull());
}

// ---- fill presets --------------------------------------------------------------------

namespace {

// A texture whose pixels start away from the origin, as a paged image keeps
// a painted region.
kr::Reference<Image> offsetTexture(int x, int y, int w, int h, uint8_t value)
{
    kr::TempReference<ilSmartImage> paged(new ilSmartImage(NullPixel));
    // One opaque grey pixel, repeated over the whole rectangle by the fill. With a width and
    // height of 0 nothing is painted, which gives the texture without pixels used further down.
    const uint8_t px[4] = {value, value, value, 255};
    paged->fillTile3D(x, y, 0, w, h, 1, px);
    kr::Reference<Image> image = Image::create(nullptr, 6);
    image->setNumChannel(4);
    image->setWQMImage(kr::TempReference<ilWQMImage>(paged.get()), false);
    return image;
}

using Keys = std::vector<std::pair<unsigned int, double>>;

// Turns pairs of packed colour and position into a sequence. The keys are handed over together
// through restore, in the order given.
epIllustration::ColorSequence sequenceOf(const Keys& keys)
{
    kr::vector<epIllustration::ColorSequenceIndex> k;
    for (const auto& [packed, x] : keys)
        k.push_back(epIllustration::ColorSequenceIndex(PaintColor(packed), x));
    epIllustration::ColorSequence s;
    s.restore(k);
    return s;
}

// The reverse of sequenceOf: unpacks a sequence into pairs, so two sequences can be compared with
// one equality check on colours and positions.
Keys keysOf(const epIllustration::ColorSequence& s)
{
    Keys out;
    for (const epIllustration::ColorSequenceIndex& k : s.keys()) {
        unsigned int packed = 0;
        k.color.Get(packed);
        out.emplace_back(packed, k.position);
    }
    return out;
}

epIllustration::FillPreset* lastFill(epKernel::PresetGallery* g)
{
    return epIllustration::FillPreset::getAsFillPreset(g->getPreset(-1).get());
}

}  // namespace

TEST_F(PresetFixture, FillPresetWithoutTextureKeepsItsTextureDefaults)
{
    // Colours are packed with alpha in the high byte and red in the low one, so these keys run
    // from opaque red to opaque green.
    const Keys keys = {{0xff0000ffu, 0}, {0xff00ff00u, 1}};
    // Ranges, flips and an opacity of 40 are passed along with a null texture. They belong to the
    // texture and are dropped with it: the preset reports ranges of 0, no flips and an opacity of
    // 100.
    epIllustration::FillPreset::create(gallery, krString::IString(), "FillPreset", FillInfo::eFillLinear, 12, true,
                                       true, sequenceOf(keys),
                                       kr::Reference<Image>(), 3, 4, true, true, 40);
    epIllustration::FillPreset* f = lastFill(brushes());
    ASSERT_NE(f, nullptr);
    // The empty name is replaced by the default for fills.
    EXPECT_EQ(dmtest::utf8(krString::IString(f->getName())), "Fill");
    EXPECT_EQ(f->getFillType(), 1);
    EXPECT_EQ(f->getTolerance(), 12);
    EXPECT_TRUE(f->getSampleAll());
    EXPECT_FALSE(f->getUseExpand());
    EXPECT_EQ(keysOf(f->getColorSequence()), keys);
    EXPECT_EQ(f->getURange(), 0);
    EXPECT_EQ(f->getVRange(), 0);
    EXPECT_FALSE(f->getUFlip());
    EXPECT_EQ(f->getOpacity(), 100);
    EXPECT_TRUE(f->getTextureIconImage().isNull());
}

TEST_F(PresetFixture, TextureIconIsTheWholeTextureAt128)
{
    // The painted region is 512 by 256 and starts at (64, 32). The icon is square all the same, so
    // the texture is squeezed more across than down.
    epIllustration::FillPreset::create(gallery, krString::IString(u"Bricks"), "FillPreset", FillInfo::eFillTexture, 0, false, false, {},
                                       offsetTexture(64, 32, 512, 256, 180), 2, 3, true, false, 60);
    epIllustration::FillPreset* f = lastFill(brushes());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getURange(), 2);
    EXPECT_TRUE(f->getUFlip());
    EXPECT_EQ(f->getOpacity(), 60);
    ASSERT_FALSE(f->getTextureImage().isNull());
    // The texture was made outside any document. The preset's image belongs to the gallery group,
    // as it must to be saved with the presets.
    EXPECT_EQ(f->getTextureImage()->getMembership(), doc->getGalleryGroup());
    ASSERT_FALSE(f->getTextureIconImage().isNull());
    kr::TempReference<ilWQMImage> icon = f->getTextureIconImage()->getWQMImage(false);
    EXPECT_EQ(icon->getWidth(), 128);
    EXPECT_EQ(icon->getHeight(), 128);
    // Filled from its corner: the texture's data starts away from the origin.
    ilPixel px;
    // If the offset were ignored, 64 empty columns and 32 empty rows would shrink to 16 empty
    // pixels on the left and at the top of the icon. The point (1, 1) would then miss the texture;
    // the other two check the far corner and the upper right.
    for (const auto& at : {std::make_pair(1, 1), std::make_pair(126, 126), std::make_pair(100, 10)}) {
        icon->getPixel(at.first, at.second, px);
        EXPECT_EQ(int(px.getElem(0)), 180) << at.first << "," << at.second;
        EXPECT_EQ(int(px.getElem(3)), 255);
    }

    // A texture without pixels makes no icon.
    epIllustration::FillPreset::create(gallery, krString::IString(u"Blank"), "FillPreset", FillInfo::eFillTexture, 0, false, false, {},
                                       offsetTexture(0, 0, 0, 0, 0), 1, 1, false, false, 100);
    EXPECT_TRUE(lastFill(brushes())->getTextureIconImage().isNull());
}

TEST_F(PresetFixture, FillPresetsSurviveTheirDocument)
{
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/fills.ils";
    // The first key past 0: reading gives no extra key at 0.
    const Keys keys = {{0x80402010u, 0.25}, {0xffffffffu, 0.75}};
    // The fill is radial but carries a texture as well, so the gradient keys and the texture
    // settings are both written and must both come back.
    epIllustration::FillPreset::create(gallery, krString::IString(u"Dusk"), "FillPreset", FillInfo::eFillRadial, 5,
                                       true, false, sequenceOf(keys),
                                       offsetTexture(0, 0, 16, 8, 90), 1.5, 2.5, false, true, 70);
    epKernel::PresetGallery* g = saveAndReopen(path);
    ASSERT_NE(g, nullptr);
    epIllustration::FillPreset* f = lastFill(g);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getFillType(), 2);
    EXPECT_EQ(f->getTolerance(), 5);
    EXPECT_TRUE(f->getSampleAll());
    EXPECT_EQ(keysOf(f->getColorSequence()), keys);
    EXPECT_EQ(f->getVRange(), 2.5);
    EXPECT_TRUE(f->getVFlip());
    EXPECT_EQ(f->getOpacity(), 70);
    // The texture is fetched through the accessor used for reading and writing; the pixel value 90
    // shows that the image data was stored and not just the reference to it.
    kr::Reference<Image> texture = f->_io_getTextureImage();
    ASSERT_FALSE(texture.isNull());
    ilPixel px;
    texture->getWQMImage(false)->getPixel(3, 3, px);
    EXPECT_EQ(int(px.getElem(0)), 90);
    ASSERT_FALSE(f->getTextureIconImage().isNull());
    EXPECT_EQ(f->getTextureIconImage()->getWQMImage(true)->getWidth(), 128);
}

namespace {

// A preset record as older versions wrote it: "BrushPreset" on the kernel's
// preset, the brush settings as members of its own.
class OlderPresetMember : public epKernel::MemberDescBase {
public:
    using Write = void (*)(epKernel::IPFWriteInterface*, BuiltInBrushPreset*);
    // The type is looked up in the registry by name, so typeName must be one the kernel has
    // registered. The writer is a plain function pointer, which is why the lambdas passed in below
    // capture nothing.
    OlderPresetMember(const char* name, const char* typeName, Write write)
        : MemberDescBase(krString::CString(name), epKernel::TypeRegistry::get()->getType(typeName), 0,
                         epKernel::kMemberPersistent),
          m_write(write)
    {
    }
    void writeData(epKernel::IPFWriteInterface* w, epKernel::Entity* e) override
    {
        // The cast is unchecked and relies on this member being added just to the type below,
        // whose objects derive from BuiltInBrushPreset.
        m_write(w, static_cast<BuiltInBrushPreset*>(e));
    }
    // These members serve for writing only, so reading does nothing. Overriding one overload hides
    // the others of the base class, and the using line brings them back.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    Write m_write;
};

void writeDouble(epKernel::IPFWriteInterface* w, double v) { w->writeData(&v, nullptr, epKernel::pfKindDouble); }

epKernel::EntityType* olderPresetType()
{
    // The type is built once, on the first call, and shared by each later one. Its creator is
    // static too, since the type is given its address.
    static epKernel::EntityType* t = [] {
        static epKernel::Creator<BuiltInBrushPreset> creator;
        // Not registered: the file names the type that reads it.
        kr::Reference<epKernel::EntityType> made =
            epKernel::EntityType::create("BrushPreset", dmtest::addIn(), "Preset", &creator);
        // The extra reference keeps the type alive: made gives up its own when the lambda ends,
        // and t is a bare pointer.
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, made.get(), true);
        using P = BuiltInBrushPreset;
        using W = epKernel::IPFWriteInterface;
        // Each member takes its value from the ordinary getters but writes it under its own name
        // as part of the preset itself, with no attribute object in between.
        r1->addMember(new OlderPresetMember("m_brushType", "Int", [](W* w, P* p) { w->writeInt(p->getBrushType()); }));
        r1->addMember(new OlderPresetMember("m_size", "Double", [](W* w, P* p) { writeDouble(w, p->getSize()); }));
        r1->addMember(
            new OlderPresetMember("m_intensity", "Double", [](W* w, P* p) { writeDouble(w, p->getIntensity()); }));
        r1->addMember(new OlderPresetMember("m_slant", "Double", [](W* w, P* p) { writeDouble(w, p->getSlant()); }));
        r1->addMember(new OlderPresetMember("m_tip", "Int", [](W* w, P* p) { w->writeInt(p->getTip()); }));
        return made.get();
    }();
    return t;
}

// Behaves as a built-in preset in memory. Just the reported type differs, and that is what makes
// the writer use the older record.
class OlderPreset : public BuiltInBrushPreset {
public:
    const epKernel::EntityType& getType() const override { return *olderPresetType(); }
};

}  // namespace

TEST_F(PresetFixture, OlderBrushPresetRecordsOpenAsBuiltInPresets)
{
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/older.ils";
    // Created directly and not through a factory, which would make a plain BuiltInBrushPreset with
    // the current type.
    kr::Reference<BuiltInBrushPreset> old(new OlderPreset());
    old->setBrushType(3);
    old->setTip(2);
    old->setSize(7.5);
    old->setIntensity(33);
    old->setSlant(-12);
    // The preset has to belong to the group before the gallery lists it, since the factories that
    // normally see to this were not used.
    doc->getGalleryGroup()->addEntity(kr::Reference<epKernel::Entity>(old.get()), true);
    brushes()->insertPreset(kr::Reference<epKernel::Preset>(old.get()));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(doc->saveAs(dmtest::wide(path), true));

    brushtest::ReadGalleries read(path);
    ASSERT_FALSE(read.doc.isNull());
    epKernel::PresetGallery* g = read.gallery(0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getNumberOfPresets(), 1);
    auto* p = dynamic_cast<BuiltInBrushPreset*>(g->getPreset(0).get());
    ASSERT_NE(p, nullptr);
    // The record was written as "BrushPreset", yet the object read has the current built-in type,
    // so saving it again would use that type's layout.
    EXPECT_EQ(&p->getType(), &BuiltInBrushPreset::type());
    EXPECT_EQ(p->getBrushType(), 3);
    EXPECT_EQ(p->getTip(), 2);
    EXPECT_EQ(p->getSize(), 7.5);
    EXPECT_EQ(p->getIntensity(), 33);
    // A negative slant checks that the sign survives, next to a fractional size.
    EXPECT_EQ(p->getSlant(), -12);
}

// Fill presets as this system wrote them before the keys were a colour
// sequence: "Old" with keys from 0, "Late" with its first key past 0.
TEST_F(PresetFixture, EarlierFillPresetFilesOpenWithTheirKeys)
{
    // The environment variable names the data directory when set. Otherwise it is taken from this
    // source's own path, cut at the last slash; a path without a slash would be kept whole.
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    const std::string base = dir ? dir : std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
    brushtest::ReadGalleries read(base + "/data/fill-presets-key-bytes.ils");
    ASSERT_FALSE(read.doc.isNull());
    epKernel::PresetGallery* g = read.gallery(0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getNumberOfPresets(), 2);
    epIllustration::FillPreset* old = epIllustration::FillPreset::getAsFillPreset(g->getPreset(0).get());
    epIllustration::FillPreset* late = epIllustration::FillPreset::getAsFillPreset(g->getPreset(1).get());
    // Either pointer is null if the preset is of another kind, so both are checked before use.
    ASSERT_TRUE(old && late);
    EXPECT_EQ(old->getFillType(), FillInfo::eFillRadial);
    EXPECT_EQ(old->getTolerance(), 7);
    EXPECT_TRUE(old->getSampleAll());
    EXPECT_EQ(keysOf(old->getColorSequence()), (Keys{{0x80402010u, 0}, {0xff00ff00u, 0.3}, {0xffffffffu, 1}}));
    EXPECT_EQ(late->getFillType(), FillInfo::eFillLinear);
    // The first key stays at 0.25. Opening the file must not put an extra key at 0 in front of it.
    EXPECT_EQ(keysOf(late->getColorSequence()), (Keys{{0xff0000ffu, 0.25}, {0x40ff0000u, 0.75}}));
}

// Every gradient mode with a sequence of several keys survives the presets
// document and gives the sequence's colours: black to white eases by a
// cosine, 0.1464 at a quarter.
TEST_F(PresetFixture, GradientPresetsKeepModeAndSequence)
{
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/gradients.ils";
    const Keys keys = {{0xff000000u, 0}, {0xffffffffu, 0.5}, {0x800000ffu, 1}};
    // The order of this array is the order of the presets in the gallery, which the loop after
    // reading uses to match each preset with its mode. The texture modes get no texture here, as
    // just mode and keys are of interest.
    const FillInfo::EGradientMode modes[] = {FillInfo::eFillSolid, FillInfo::eFillLinear, FillInfo::eFillRadial,
                                             FillInfo::eFillTexture, FillInfo::eFillStoredTexture};
    for (FillInfo::EGradientMode m : modes)
        epIllustration::FillPreset::create(gallery, krString::IString(u"G"), "FillPreset", m, 0, false, false,
                                           sequenceOf(keys), kr::Reference<Image>(), 0, 0, false, false, 100);
    epKernel::PresetGallery* g = saveAndReopen(path);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getNumberOfPresets(), 5);
    for (int i = 0; i < 5; ++i) {
        epIllustration::FillPreset* f = epIllustration::FillPreset::getAsFillPreset(g->getPreset(i).get());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getFillType(), modes[i]);
        EXPECT_EQ(keysOf(f->getColorSequence()), keys) << i;
        double r = 0, gr = 0, b = 0;
        // Position 0.125 is a quarter of the way from the black key at 0 to the white one at 0.5.
        // The easing gives (1 - cos(pi / 4)) / 2 = 0.1464, where a linear blend would give 0.25.
        f->getColorSequence().getColor(0.125, r, gr, b);
        EXPECT_NEAR(r, 0.1464, 1e-4) << i;
        // White to half-transparent red (red in the low byte).
        f->getColorSequence().getColor(0.75, r, gr, b);
        // Position 0.75 is halfway between the last two keys, where the easing gives exactly one
        // half. Red is full in both keys and stays at 1, while blue falls from 1 to 0 and reads
        // 0.5.
        EXPECT_NEAR(r, 1.0, 1e-6) << i;
        EXPECT_NEAR(b, 0.5, 1e-6) << i;
    }
    // The preset's sequence is its own copy.
    epIllustration::ColorSequence given = sequenceOf(keys);
    epIllustration::FillPreset* first = epIllustration::FillPreset::getAsFillPreset(g->getPreset(0).get());
    first->setColorSequence(given);
    // The key is removed from the caller's sequence after it was handed over, and the preset must
    // still have all three.
    given.removeColor(1);
    EXPECT_EQ(first->getColorSequence().getColorSequenceSize(), 3);
}

// A page document's own brush gallery, as strokes of the page keep their
// presets: the presets are listed again after the document is reopened.
TEST(DocumentPresets, PageDocumentGalleryKeepsItsPresets)
{
    brushtest::registerBrushTypes();
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/page.ils";
    dmtest::PageDoc page;
    // The gallery and its presets are added inside a transaction of the page document, and it is
    // closed before the document is saved.
    epKernel::Transaction* t = page.start("gallery");
    epKernel::GalleryGroup* group = page.doc->getGalleryGroup();
    kr::Reference<epIllustration::BrushGallery> gallery = epIllustration::BrushGallery::create(group, 2);
    for (int i = 0; i < 2; ++i) {
        kr::Reference<BuiltInBrushPreset> p = BuiltInBrushPreset::create(group, 2);
        // Both presets ask for the same name, so the second has to be given a different one. They
        // are told apart below by their GUIDs and numbers, which follow from i.
        p->setUniqueName(krString::IString(u"Ink"));
        p->setBrushType(2 + i);
        p->setTip(i);
        p->setSize(4.5 + i);
        p->setGuid(i ? "second" : "first");
        if (i == 1) {
            kr::Reference<Image> icon = iconOf(4, 4, 4, 60);
            // The icon is created outside any document. It is cloned into the gallery group before
            // the preset refers to it, so that it belongs to the document being saved.
            epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(icon.get(), group);
            p->setIconImage(kr::Reference<Image>(Image::getAsImage(icon->clone(context).get())));
        }
        ASSERT_TRUE(gallery->insertPreset(kr::Reference<epKernel::Preset>(p.get())));
    }
    page.end(t);
    // save takes its target from the document's file name, so the name has to be set first.
    page.doc->setFilename(dmtest::wide(path));
    page.doc->setNeedSave(true);
    page.doc->setDirtyPersistence(true, true);
    ASSERT_TRUE(page.doc->save(false, false));

    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(dmtest::wide(path));
    ASSERT_FALSE(reader.isNull());
    // The context is set up for the reader before read is called and stays in scope until the end,
    // so it also covers the loading of the group.
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    epKernel::GalleryGroup* read = doc->getGalleryGroupIfAny();
    ASSERT_NE(read, nullptr);
    // Reading the document does not by itself promise the group's contents, so the group is loaded
    // explicitly before its galleries are looked up.
    ASSERT_TRUE(doc->load(read));
    epKernel::PresetGallery* g = read->getGalleryAtIndex(0);
    ASSERT_NE(g, nullptr);
    // The gallery must come back as a BrushGallery and not as a general preset gallery.
    EXPECT_NE(dynamic_cast<epIllustration::BrushGallery*>(g), nullptr);
    ASSERT_EQ(g->getNumberOfPresets(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* p = dynamic_cast<BuiltInBrushPreset*>(g->getPreset(i).get());
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->getBrushType(), 2 + i);
        EXPECT_EQ(p->getTip(), i);
        EXPECT_EQ(p->getSize(), 4.5 + i);
        EXPECT_STREQ(p->getGuid().asChar(), i ? "second" : "first");
        // Just the second preset was given an icon, so the first must come back without one.
        EXPECT_EQ(p->getIconImage().isNull(), i == 0);
    }
}
