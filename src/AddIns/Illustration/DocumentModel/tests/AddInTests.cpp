// The add-in: made when the library loads, started once, the raster
// engine's host table it fills, its registration table, and identifiers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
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
#include "RasterEngine/PagedImages/SmartImageCache.h"

using namespace epIllustration;

namespace {

// Finds the line that starts with `key` and reads the number after it, in kilobytes. The key
// carries its colon: for "MemTotal:" the rest of the line is spaces, digits and " kB"; the stream
// skips the spaces and stops at the unit. Gives -1 when the file can't be read or no line matches,
// so callers check for a positive value first.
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
        // Has to come before onAddInStartup, which reads the presets from whatever folders are set
        // by then.
        PresetsDocument::setFolders(dmtest::wide(presets.path), dmtest::wide(presets.path));
        onAddInStartup(addIn);
    }
    // The destructor body runs before `presets` is destroyed, so shut-down still has its folder,
    // and the folder setting is dropped before the folder object goes.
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
    // The object exists from load, but getAddIn() gives it only between start-up and shut-down.
    // This holds only while no earlier test leaves the add-in started, which is why the tests
    // start it through Started.
    EXPECT_EQ(getAddIn(), nullptr);
}

TEST(IllustrationAddIn, StartUpFillsTheHostTable)
{
    Started s;
    EXPECT_EQ(getAddIn(), s.addIn);
    ASSERT_NE(getManager(), nullptr);
    const ImageCoreCallbacks& cb = ImageCoreCB();
    // Asserted rather than expected: the next line calls through the slot, and a null pointer
    // there would end the whole program instead of failing one test.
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
    // The slot's answer is capped at 0x7fffffff. A machine with 16777216 KB (16 GB) is reported as
    // it is; one above 2147483647 KB, about 2 TB, is reported as that maximum.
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

// The address space the process maps now, in kilobytes.
int64_t addInTestMappedKB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7));
    return -1;
}

// Under a limit on the address space the raster engine's pages are given
// the room the limit leaves, less the toolkit's share, not the machine's
// memory: a budget of the machine's let the pages of a large page fill the
// space until the toolkit's own allocations failed and it crashed.
TEST(IllustrationAddIn, HostMemoryFollowsTheAddressSpaceLimit)
{
    Started s;
    const ImageCoreCallbacks& cb = ImageCoreCB();
    // Measured after start-up, so that what start-up maps is not taken out of the room given
    // below.
    const int64_t mapped = addInTestMappedKB();
    ASSERT_GT(mapped, 0);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    const int64_t roomKB = int64_t(600) << 10;
    // The first room, 614400 KB, leaves a share of 352256 KB once 256 MB is taken off. The second,
    // 65536 KB, is smaller than that deduction, so its share is 0 and both memory figures must be
    // 0 or less.
    for (const int64_t room : {roomKB, int64_t(64) << 10}) {
        rlimit limited = saved;
        // Kilobytes become the bytes setrlimit counts in. Only the soft limit is lowered: an
        // unprivileged process can raise that again, but not a lowered hard limit.
        limited.rlim_cur = rlim_t((mapped + room) << 10);
        if (saved.rlim_max != RLIM_INFINITY && limited.rlim_cur > saved.rlim_max)
            GTEST_SKIP() << "the hard limit leaves no room to test under";
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
        // Everything that depends on the limit is read into locals while it is in force. The limit
        // is lifted before the expectations, whose messages allocate memory themselves.
        const int64_t total = cb.totalMemoryKB(), available = cb.availableMemoryKB();
        SmartImageCache::GetInstance()->ResetBudgetFromHost();
        const int64_t ceiling = SmartImageCache::GetInstance()->Ceiling();
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &saved), 0);
        // Room for the stored forms, the page's pictures and the toolkit
        // (256 MB) stays out of the pages' share.
        const int64_t share = std::max<int64_t>(room - (int64_t(256) << 10), 0);
        EXPECT_LE(total, share) << "room " << room << " KB";
        EXPECT_LE(available, share) << "room " << room << " KB";
        if (share > 0) {
            // The lower bound keeps a host that simply answers 0 from passing. For the 600 MB room
            // the total must lie above 286720 KB and at most at 352256 KB.
            EXPECT_GT(total, share - (int64_t(64) << 10)) << "room " << room << " KB";
            // Shifting kilobytes by 9 instead of 10 gives half the share in bytes: 352256 KB
            // allows a ceiling of 180355072 bytes, or 172 MB. The cache's own minimum applies
            // where that is larger.
            EXPECT_LE(ceiling, std::max<int64_t>(share << 9, SmartImageCache::kMinBytes));
        }
    }
    // No limit: the machine's memory again.
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
    EXPECT_EQ(cb.totalMemoryKB(), std::min<int64_t>(meminfoKB("MemTotal:"), 0x7fffffff));
}

TEST(IllustrationAddIn, StartUpConnectsVectorStrokes)
{
    // Installs an empty table and keeps the previous one, so any entry found below was put there
    // by this start-up.
    const VectorStrokeServices saved = setVectorStrokeServices(VectorStrokeServices());
    {
        // The inner scope shuts the add-in down before the saved table is put back, so shut-down
        // cannot disturb the restored entries.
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
        // The index in the message tells which entry is missing, counted from 0 in the order
        // listed: 13 is quantizeStampPoints.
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
    // Checked one way only: with the module switched on, nothing is claimed about the channel.
    if (!epKernel::shouldDebugModule("blend")) {
        EXPECT_FALSE(blend.enabled());
    }
    blend.print("not shown unless switched on\n");
}

TEST(IllustrationAddIn, SecondStartUpRunsNoStep)
{
    Started s;
    Manager* first = getManager();
    // The emptied slot is a marker: a second filling of the table would put the function back.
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
    // Started's destructor has already shut the add-in down, so this call finds nothing to stop.
    onAddInShutdown();
    EXPECT_EQ(getManager(), nullptr);
}

TEST(IllustrationAddIn, RegistrationTableInOrder)
{
    int count = 0;
    const Manager::Registration* table = Manager::registrations(count);
    // Stops the test on a different count, because the loop below indexes up to 89. A newly
    // registered class changes this number and shifts the indices of the entries after it.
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
    // Four groups of eight digits and three dashes: 4 * 8 + 3 = 35, with the dashes at 8, 17 and
    // 26. This is not the usual 36-character 8-4-4-4-12 layout.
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
