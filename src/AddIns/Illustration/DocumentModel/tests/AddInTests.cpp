// The add-in: made when the library loads, started once, the raster
// engine's host table it fills, its registration table, and identifiers.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/PresetsDocument.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "DocumentModelTestUtil.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/DataModel/Type.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"

using namespace epIllustration;

namespace {

int64_t meminfoKB(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) {
            std::istringstream s(line.substr(std::string(key).size()));
            int64_t kb = 0;
            s >> kb;
            return kb;
        }
    return -1;
}

// Starts the add-in for one test and stops it again.
// Start-up reads the presets document, copying the program's default into
// the user folder: both folders are temporary here.
struct Started {
    epKernel::AddIn* addIn;
    dmtest::TempFolder presets;
    Started() : addIn(getIllustrationAddInObject())
    {
        dmtest::addIn();
        PresetsDocument::setFolders(dmtest::wide(presets.path), dmtest::wide(presets.path));
        onAddInStartup(addIn);
    }
    ~Started()
    {
        onAddInShutdown();
        PresetsDocument::setFolders(krString::IString(), krString::IString());
    }
};

TEST(IllustrationAddIn, MadeAtLoadAndRegisteredByName)
{
    epKernel::AddIn* a = getIllustrationAddInObject();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(epKernel::Application::instance().getAddInRegistry().findAddIn(dmtest::wide("QuendrixQXD:Illustration")),
              a);
    EXPECT_EQ(getAddIn(), nullptr);
}

TEST(IllustrationAddIn, StartUpFillsTheHostTable)
{
    Started s;
    EXPECT_EQ(getAddIn(), s.addIn);
    ASSERT_NE(getManager(), nullptr);
    const ImageCoreCallbacks& cb = ImageCoreCB();
    ASSERT_NE(cb.startTimer, nullptr);
    EXPECT_EQ(cb.startTimer(10, nullptr, nullptr), -1);
    EXPECT_EQ(cb.spareSlot2, nullptr);
    EXPECT_EQ(cb.spareSlot3, nullptr);
    ASSERT_NE(cb.forceFullOpacity, nullptr);
    EXPECT_TRUE(cb.forceFullOpacity());
    // Kilobytes as the system counts them, not bytes.
    ASSERT_NE(cb.totalMemoryKB, nullptr);
    const int64_t total = meminfoKB("MemTotal:");
    ASSERT_GT(total, 0);
    EXPECT_EQ(cb.totalMemoryKB(), total > 0x7fffffff ? 0x7fffffff : total);
    ASSERT_NE(cb.availableMemoryKB, nullptr);
    EXPECT_GT(cb.availableMemoryKB(), 0);
    EXPECT_LE(cb.availableMemoryKB(), cb.totalMemoryKB());
    for (const void* slot : {(const void*)cb.curveFromSpline, (const void*)cb.curveIsClosed,
                             (const void*)cb.deleteCurve, (const void*)cb.curveLength, (const void*)cb.curveTangent,
                             (const void*)cb.curveLengthToPoint, (const void*)cb.curvePointAtLength,
                             (const void*)cb.curveClosestPoint})
        EXPECT_NE(slot, nullptr);
}

TEST(IllustrationAddIn, StartUpConnectsVectorStrokes)
{
    const VectorStrokeServices saved = setVectorStrokeServices(VectorStrokeServices());
    {
        Started s;
        const VectorStrokeServices& v = vectorStrokeServices();
        const void* entries[] = {(const void*)v.findStroke,      (const void*)v.createStroke,
                                 (const void*)v.registerStroke,  (const void*)v.createAttribute,
                                 (const void*)v.isFrisketLayer,  (const void*)v.curve,
                                 (const void*)v.isGuideCurve,    (const void*)v.isVisible,
                                 (const void*)v.attribute,       (const void*)v.dirtyState,
                                 (const void*)v.setDirty,        (const void*)v.resetDirty,
                                 (const void*)v.hasQuantized,    (const void*)v.quantizeStampPoints,
                                 (const void*)v.safeRadius,      (const void*)v.curveLength,
                                 (const void*)v.lastStrokeBound, (const void*)v.setLastStrokeBound,
                                 (const void*)v.hasGuideCurves,  (const void*)v.guideCurveDisplayMode};
        for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i)
            EXPECT_NE(entries[i], nullptr) << i;
    }
    setVectorStrokeServices(saved);
}

TEST(IllustrationAddIn, BlendChannelFollowsTheKernelsModuleSwitch)
{
    Started s;
    // Usable whether or not it prints.
    krOS::DebugChannel& blend = debugBlend();
    EXPECT_EQ(&blend, &debugBlend());
    if (!epKernel::shouldDebugModule("blend")) {
        EXPECT_FALSE(blend.enabled());
    }
    blend.print("not shown unless switched on\n");
}

TEST(IllustrationAddIn, SecondStartUpRunsNoStep)
{
    Started s;
    Manager* first = getManager();
    ImageCoreCB().startTimer = nullptr;
    onAddInStartup(s.addIn);
    EXPECT_EQ(getManager(), first);
    // The host table was not filled again.
    EXPECT_EQ(ImageCoreCB().startTimer, nullptr);
}

TEST(IllustrationAddIn, ShutDownClearsAndASecondDoesNothing)
{
    {
        Started s;
        EXPECT_NE(getAddIn(), nullptr);
    }
    EXPECT_EQ(getAddIn(), nullptr);
    EXPECT_EQ(getManager(), nullptr);
    onAddInShutdown();
    EXPECT_EQ(getManager(), nullptr);
}

TEST(IllustrationAddIn, RegistrationTableInOrder)
{
    int count = 0;
    const Manager::Registration* table = Manager::registrations(count);
    ASSERT_EQ(count, 90);
    const struct {
        int index;
        const char* name;
    } expected[] = {{0, "ILTileType"},  {11, "LineSegType"}, {15, "BrushParamsType"}, {19, "Illustration"},
                    {26, "Canvas"},     {34, "Image"},       {36, "MaskImage"},       {37, "LineSegments"},    {38, "IllustrationOperator"},
                    {52, "VectorStroke"}, {63, "EffectOperator"}, {74, "BrushTipDefinition"}, {87, "VandrelFileFilter"},
                    {89, "SvgFileFilter"}};
    for (const auto& e : expected)
        EXPECT_STREQ(table[e.index].name, e.name) << e.index;
    // A class of a part not in the library registers nothing.
    EXPECT_FALSE(table[52].call(getIllustrationAddInObject()));
    EXPECT_EQ(epKernel::TypeRegistry::get()->getType("VectorStroke"), nullptr);
}

TEST(IllustrationAddIn, IdentifiersAreLowerCaseWords)
{
    const krString::CString a = createGUIDString();
    const krString::CString b = createGUIDString();
    const std::string text = a.asChar();
    ASSERT_EQ(text.size(), 35u);
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 17 || i == 26)
            EXPECT_EQ(text[i], '-') << text;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) && !std::isupper(text[i])) << text;
    }
    EXPECT_NE(text, std::string(b.asChar()));
}

}  // namespace
