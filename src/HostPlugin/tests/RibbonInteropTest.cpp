// The ribbon's exports: records, posted requests, reading and writing a
// canvas, the layer test.
#include "HostPluginFixtures.h"

#include "HostPlugin/RibbonInterop.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
// These have C linkage, so a wrong parameter type here would still link and then pass bad
// arguments. Flags cross as uint32_t, records as untyped pointers and object ids as 64-bit
// handles.
void* CSharp_new_ResizeData();
void CSharp_delete_ResizeData(void*);
void CSharp_ResizeData_CopyFrom(void*, const void*);
void CSharp_ResizeData_m_isBackgroundlayerTransparence_set(void*, uint32_t);
uint32_t CSharp_ResizeData_m_isBackgroundlayerTransparence_get(void*);
void CSharp_ResizeData_m_paperSizeX_set(void*, double);
void CSharp_ResizeCanvas(const void*);
void CSharp_SendRibbonTabState(const void*);
void CSharp_SendSelectedObjectID(uint64_t);
void CSharp_SendNetWorkAvailable();
void* CSharp_new_RibbonTabState();
void CSharp_delete_RibbonTabState(void*);
void CSharp_RibbonTabState_strTabId_set(void*, const char16_t*);
void* CSharp_RibbonTabState_strTabId_get(void*);
uint32_t CSharp_IsOnLockedOrForzenLayer(uint64_t);
void CSharp_SetCanvasEditorData(uint64_t, const void*);
// The first form takes an object's handle, the second the address of a canvas. Both return a new
// record that the caller must delete, which is why the tests wrap the result in a unique_ptr.
void* CSharp_GetCanvasEditorData__SWIG_0(uint64_t);
void* CSharp_GetCanvasEditorData__SWIG_1(const void*);
uint32_t CSharp_IsPaperSpace();
int CSharp_INTEROP_TOKEN_get();
void SWIGRegisterExceptionArgumentCallbacks_ZKPWOrvelRibbonInterop(void (*)(const char*, const char*),
                                                                    void (*)(const char*, const char*),
                                                                    void (*)(const char*, const char*));
void SWIGRegisterWStringCallback_ZKPWOrvelRibbonInterop(void* (*)(const char16_t*));
}

namespace {

// The exports take plain function pointers, which cannot capture anything, so the callbacks leave
// their results in globals.
std::vector<std::string> g_nullErrors;
void onNull(const char* message, const char*) { g_nullErrors.push_back(message); }
std::u16string g_lastWide;
void* onWide(const char16_t* s)
{
    g_lastWide = s;
    // Returning a fixed address lets a test see that a getter passes on exactly what the callback
    // returned.
    return &g_lastWide;
}

// Compared field by field, because padding between the fields may differ in equal records. A field
// added to ResizeData has to be added here too, or the tests will not notice when it is lost.
bool sameRecord(const ResizeData& a, const ResizeData& b)
{
    return a.m_paperSizeX == b.m_paperSizeX && a.m_paperSizeY == b.m_paperSizeY && a.m_paperDPI == b.m_paperDPI &&
           a.m_pixelSizeX == b.m_pixelSizeX && a.m_pixelSizeY == b.m_pixelSizeY &&
           a.m_isLockAspectRatio == b.m_isLockAspectRatio && a.m_isLockCanvasSize == b.m_isLockCanvasSize &&
           a.m_isVectorUnderlayOn == b.m_isVectorUnderlayOn && a.m_isVectorUnderlayMerge == b.m_isVectorUnderlayMerge &&
           a.m_isVectorUnderlayHiddenLineOn == b.m_isVectorUnderlayHiddenLineOn &&
           a.m_isPaintUnderlayOn == b.m_isPaintUnderlayOn && a.m_isPaintUnderlayMerge == b.m_isPaintUnderlayMerge &&
           a.m_isBackgroundlayerTransparence == b.m_isBackgroundlayerTransparence &&
           a.m_reziseOption == b.m_reziseOption && a.m_resizeMode == b.m_resizeMode && a.m_ObjectId == b.m_ObjectId &&
           a.m_unit == b.m_unit;
}

class RibbonTest : public HostPluginTest {
protected:
    void SetUp() override
    {
        HostPluginTest::SetUp();
        // The list outlives a test, so it is emptied before the callbacks are registered again.
        g_nullErrors.clear();
        SWIGRegisterExceptionArgumentCallbacks_ZKPWOrvelRibbonInterop(nullptr, onNull, nullptr);
        SWIGRegisterWStringCallback_ZKPWOrvelRibbonInterop(onWide);
    }
};

TEST_F(RibbonTest, ReadingWhatIsNoCanvasGivesTheDefaultRecord)
{
    // A layer is an object, but no canvas.
    std::unique_ptr<ResizeData> r(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_0(db->layerZeroId().handle())));
    EXPECT_TRUE(sameRecord(*r, ResizeData()));
    // The comparison above only sets one default record against another. These lines pin some of
    // the default values themselves.
    EXPECT_EQ(r->m_paperDPI, 96.0);
    EXPECT_TRUE(r->m_isLockCanvasSize && r->m_isBackgroundlayerTransparence);
    std::unique_ptr<ResizeData> missing(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_0(0xDEAD)));
    EXPECT_TRUE(sameRecord(*missing, ResizeData()));
    // An address that is no live canvas is not read.
    int notACanvas = 0;
    // An int is far smaller than a canvas, so treating its address as one would read past its end.
    std::unique_ptr<ResizeData> stray(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_1(&notACanvas)));
    EXPECT_TRUE(sameRecord(*stray, ResizeData()));
}

TEST_F(RibbonTest, WritingPaperSizeKeepsTheCentre)
{
    KtDbObjectId id = addCanvas(KtGePoint3d(0, 0, 0), 10, 5);
    ResizeData r;
    r.m_paperSizeX = 20;
    r.m_paperSizeY = 10;
    // The record holds pixels as doubles, the canvas as whole numbers. The fraction is cut off,
    // not rounded: 100.9 gives 100.
    r.m_pixelSizeX = 100.9;
    r.m_pixelSizeY = 50.2;
    r.m_isLockAspectRatio = false;
    r.m_isPaintUnderlayMerge = false;
    r.m_unit = 1;  // not applied
    CSharp_SetCanvasEditorData(id.handle(), &r);
    ZKPWOrvelIllustrationEditor* c = nullptr;
    ASSERT_EQ(ktdbOpenObject(c, id, KtDb::kForRead), Ostd::eOk);
    KtGePoint3d o;
    KtGeVector3d x, y;
    c->getOrientation(o, x, y);
    // The centre was (5, 2.5). Taking off half the new size gives 5 - 20 / 2 = -5 and 2.5 - 10 / 2
    // = -2.5.
    EXPECT_EQ(o, KtGePoint3d(-5, -2.5, 0));
    EXPECT_EQ(x, KtGeVector3d(20, 0, 0));
    EXPECT_EQ(y, KtGeVector3d(0, 10, 0));
    int w = 0, h = 0;
    c->getImageSize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    EXPECT_FALSE(c->getIsLockRation());
    EXPECT_FALSE(c->m_isPaintUnderlayMerge);
    // The record asked for another unit, yet the canvas keeps inches.
    EXPECT_EQ(c->getUnit(), KtDbPlotSettings::kInches);
    c->close();
    // The write must leave no lock on the document and undo recording on, as it found it.
    EXPECT_EQ(ktDocManagerPtr()->document(db.get())->lockCount(), 0);
    EXPECT_TRUE(db->undoRecording());

    std::unique_ptr<ResizeData> back(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_0(id.handle())));
    EXPECT_EQ(back->m_paperSizeX, 20);
    EXPECT_EQ(back->m_pixelSizeY, 50);
    EXPECT_FALSE(back->m_isPaintUnderlayMerge);
    // The second form reads the object directly, so the canvas is opened again and closed only
    // once the record has been made.
    ASSERT_EQ(ktdbOpenObject(c, id, KtDb::kForRead), Ostd::eOk);
    std::unique_ptr<ResizeData> direct(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_1(c)));
    c->close();
    EXPECT_TRUE(sameRecord(*back, *direct));
}

TEST_F(RibbonTest, FailedWriteRestoresUndoRecordingAndTheLock)
{
    // Both starting states are needed: a write that simply switched recording on at its end would
    // pass with true and fail with false.
    for (bool recording : {true, false}) {
        db->disableUndoRecording(!recording);
        ResizeData r;
        CSharp_SetCanvasEditorData(0xDEAD, &r);
        EXPECT_EQ(db->undoRecording(), recording);
        EXPECT_EQ(ktDocManagerPtr()->document(db.get())->lockCount(), 0);
    }
    // Without a document the canvas stays as it was.
    db->disableUndoRecording(false);
    KtDbObjectId id = addCanvas(KtGePoint3d(0, 0, 0), 10, 5);
    ktDocManagerPtr()->testCloseDocument(db.get());
    ResizeData r;
    r.m_paperSizeX = 40;
    // With no document to lock, the write has to give up before it touches the canvas, so the
    // width stays 10 instead of 40. Reading it back works without a document.
    CSharp_SetCanvasEditorData(id.handle(), &r);
    std::unique_ptr<ResizeData> back(static_cast<ResizeData*>(CSharp_GetCanvasEditorData__SWIG_0(id.handle())));
    EXPECT_EQ(back->m_paperSizeX, 10);
    EXPECT_TRUE(db->undoRecording());
}

TEST_F(RibbonTest, NullArgumentsRaiseTheManagedError)
{
    void* r = CSharp_new_ResizeData();
    CSharp_ResizeData_CopyFrom(r, nullptr);
    CSharp_ResizeCanvas(nullptr);
    CSharp_SendRibbonTabState(nullptr);
    CSharp_SetCanvasEditorData(1, nullptr);
    void* tab = CSharp_new_RibbonTabState();
    CSharp_RibbonTabState_strTabId_set(tab, nullptr);
    // One message for each of the five calls with null, in the order of the calls. The copy
    // reports a null reference argument, the other record calls a null dereference, and the string
    // setter has a text of its own.
    EXPECT_EQ(g_nullErrors, (std::vector<std::string>{"ResizeData const & type is null",
                                                      "Attempt to dereference null ResizeData",
                                                      "Attempt to dereference null RibbonTabState",
                                                      "Attempt to dereference null ResizeData", "null wstring"}));
    // The callback only notes the error and returns, so control comes back into the export. It
    // must then stop by itself, without posting anything.
    EXPECT_TRUE(ktedTestTakePostedMessages().empty());
    CSharp_RibbonTabState_strTabId_set(tab, u"Sketch");
    EXPECT_EQ(CSharp_RibbonTabState_strTabId_get(tab), &g_lastWide);
    EXPECT_EQ(g_lastWide, u"Sketch");
    CSharp_delete_RibbonTabState(tab);
    CSharp_delete_ResizeData(r);
    // Deleting null has to do nothing.
    CSharp_delete_ResizeData(nullptr);
}

TEST_F(RibbonTest, PostedRequestsCarryTheTokenAndACopy)
{
    ResizeData r;
    // The default is true, so a receiver that got a default record instead of a copy would show
    // up.
    r.m_isBackgroundlayerTransparence = false;
    // Needs more than 32 bits: cut to 32 it would arrive as 0x34567890.
    r.m_ObjectId = 0x1234567890ull;
    r.m_paperSizeX = 3.5;
    CSharp_ResizeCanvas(&r);
    RibbonTabState tab;
    tab.strTabId = u"Paint";
    tab.bActived = true;
    CSharp_SendRibbonTabState(&tab);
    CSharp_SendSelectedObjectID(0x42);
    CSharp_SendNetWorkAvailable();
    auto posted = ktedTestTakePostedMessages();
    // Stops the test here if a message is missing, since the entries are read by index below.
    ASSERT_EQ(posted.size(), 4u);
    for (auto& m : posted)
        EXPECT_EQ(m.wparam, static_cast<uintptr_t>(CSharp_INTEROP_TOKEN_get()));
    EXPECT_EQ(posted[0].message, 1125u);
    // lparam is the address of a copy on the heap that now belongs to the receiver, so the test
    // takes it over and frees it.
    std::unique_ptr<ResizeData> got(reinterpret_cast<ResizeData*>(posted[0].lparam));
    // The message is handled after the call has returned, when the sender's record may be gone, so
    // it must not point to that record.
    EXPECT_NE(got.get(), &r);
    EXPECT_TRUE(sameRecord(*got, r));
    EXPECT_EQ(posted[1].message, 1126u);
    std::unique_ptr<RibbonTabState> gotTab(reinterpret_cast<RibbonTabState*>(posted[1].lparam));
    EXPECT_EQ(gotTab->strTabId, u"Paint");
    EXPECT_TRUE(gotTab->bActived);
    EXPECT_EQ(posted[2].message, 1127u);
    // The id travels in lparam itself, so here there is nothing to free.
    EXPECT_EQ(posted[2].lparam, 0x42);
    EXPECT_EQ(posted[3].message, 1129u);
    EXPECT_EQ(posted[3].lparam, 0);
    // A refused post frees its copy (the leak check would see it otherwise).
    ktedTestFailPosting(true);
    CSharp_ResizeCanvas(&r);
    CSharp_SendRibbonTabState(&tab);
    // SetUp does not reset this switch; left on, it would make posts fail in later tests.
    ktedTestFailPosting(false);
    EXPECT_TRUE(ktedTestTakePostedMessages().empty());
}

TEST_F(RibbonTest, LockedOrFrozenLayerAnswersTrueAndSaysSoOnce)
{
    struct Case {
        bool locked, frozen, answer;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& k : cases) {
        auto* layer = new KtDbLayerTableRecord;
        // The flags make the name, L00, L10, L01 and L11, so the four layers in the one database
        // stay distinct.
        layer->name = {'L', k.locked ? '1' : '0', k.frozen ? '1' : '0'};
        layer->isLocked = k.locked;
        layer->isFrozen = k.frozen;
        KtDbObjectId lid;
        ASSERT_EQ(db->addLayer(layer, lid), Ostd::eOk);
        KtDbObjectId id = addCanvas(KtGePoint3d(), 1, 1);
        ZKPWOrvelIllustrationEditor* c = nullptr;
        ASSERT_EQ(ktdbOpenObject(c, id, KtDb::kForWrite), Ostd::eOk);
        c->setLayer(lid);
        // Closed before the export is called, as that gets only the handle and has to open the
        // canvas itself.
        c->close();
        EXPECT_EQ(CSharp_IsOnLockedOrForzenLayer(id.handle()), k.answer ? 1u : 0u);
        // Taking the command line also empties it, so each round sees its own text. A layer both
        // locked and frozen gives one message, not two.
        EXPECT_EQ(ktedTestTakeCommandLine(), k.answer ? "\nCanvas was on a locked or Forzen layer\n" : "");
    }
    // A handle that leads to no object also answers 1, but without the message, as no layer was
    // found to blame.
    EXPECT_EQ(CSharp_IsOnLockedOrForzenLayer(0xDEAD), 1u);
    EXPECT_EQ(ktedTestTakeCommandLine(), "");
}

TEST_F(RibbonTest, PaperSpaceExport)
{
    resbuf rb;
    rb.restype = RTSHORT;
    rb.resval.rint = 0;
    ktedSetVar("TILEMODE", &rb);
    // The answer is the reverse of TILEMODE: 0 means paper space and gives 1, 1 means model space
    // and gives 0.
    EXPECT_EQ(CSharp_IsPaperSpace(), 1u);
    rb.resval.rint = 1;
    ktedSetVar("TILEMODE", &rb);
    EXPECT_EQ(CSharp_IsPaperSpace(), 0u);
}

// The ribbon's own side: a Python program loads the plug-in by name, as the
// managed side does, posts a resize request and reads the record it receives.
TEST(RibbonFromOutside, PostedRecordReachesTheReceiverWhole)
{
    // No fixture here, as the work is done in a child process that loads both libraries itself.
    // Their paths come from the environment; without them the test is skipped, not failed.
    const char* lib = std::getenv("KR_HOSTPANEL_LIB");
    const char* ktdb = std::getenv("KR_KTDB_LIB");
    if (!lib || !ktdb)
        GTEST_SKIP() << "run through CTest to find the libraries";
    if (std::system("/usr/bin/python3 -c 'import ctypes' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    // The database library is loaded first and with RTLD_GLOBAL, so the plug-in's symbols bind to
    // it and both use one message queue. ctypes takes results as int unless told otherwise, which
    // would cut pointers, hence the restype and argtypes settings. Doubles get 1.5 to 5.5,
    // integers 7 to 9 and flags 0 and 1 in turn, so a field read from the wrong place tends to
    // show. The script deletes its own record and the received copy, and exits with 1 if a field
    // differs.
    std::string script =
        "import ctypes, sys\n"
        "kt = ctypes.CDLL(sys.argv[2], mode=ctypes.RTLD_GLOBAL)\n"
        "hp = ctypes.CDLL(sys.argv[1])\n"
        "vp = ctypes.c_void_p\n"
        "hp.CSharp_new_ResizeData.restype = vp\n"
        "r = hp.CSharp_new_ResizeData()\n"
        "dbl = ['m_paperSizeX', 'm_paperSizeY', 'm_paperDPI', 'm_pixelSizeX', 'm_pixelSizeY']\n"
        "flg = ['m_isLockAspectRatio', 'm_isLockCanvasSize', 'm_isVectorUnderlayOn', 'm_isVectorUnderlayMerge',\n"
        "       'm_isVectorUnderlayHiddenLineOn', 'm_isPaintUnderlayOn', 'm_isPaintUnderlayMerge', 'm_isBackgroundlayerTransparence']\n"
        "ints = ['m_reziseOption', 'm_resizeMode', 'm_unit']\n"
        "def fn(n, s, t):\n"
        "    f = getattr(hp, 'CSharp_ResizeData_' + n + s)\n"
        "    if s == '_set': f.argtypes = [vp, t]\n"
        "    else: f.argtypes = [vp]; f.restype = t\n"
        "    return f\n"
        "want = {}\n"
        "for i, n in enumerate(dbl): want[n] = 1.5 + i; fn(n, '_set', ctypes.c_double)(r, want[n])\n"
        "for i, n in enumerate(flg): want[n] = i % 2; fn(n, '_set', ctypes.c_uint32)(r, want[n])\n"
        "for i, n in enumerate(ints): want[n] = 7 + i; fn(n, '_set', ctypes.c_int32)(r, want[n])\n"
        "want['m_ObjectId'] = 0x123456789ABC; fn('m_ObjectId', '_set', ctypes.c_uint64)(r, want['m_ObjectId'])\n"
        "hp.CSharp_ResizeCanvas.argtypes = [vp]\n"
        "hp.CSharp_ResizeCanvas(r)\n"
        "m = ctypes.c_uint32(); w = ctypes.c_size_t(); l = ctypes.c_ssize_t()\n"
        "assert kt.ktedTestTakePostedMessage(ctypes.byref(m), ctypes.byref(w), ctypes.byref(l)) == 1\n"
        "assert m.value == 1125 and w.value == hp.CSharp_INTEROP_TOKEN_get(), (m.value, w.value)\n"
        "got = l.value\n"
        "assert got != r\n"
        "types = {n: ctypes.c_double for n in dbl}; types.update({n: ctypes.c_uint32 for n in flg})\n"
        "types.update({n: ctypes.c_int32 for n in ints}); types['m_ObjectId'] = ctypes.c_uint64\n"
        "bad = [n for n in want if fn(n, '_get', types[n])(got) != want[n]]\n"
        "hp.CSharp_delete_ResizeData.argtypes = [vp]\n"
        "hp.CSharp_delete_ResizeData(got); hp.CSharp_delete_ResizeData(r)\n"
        "print('fields differ:', bad) if bad else print('whole')\n"
        "sys.exit(1 if bad else 0)\n";
    std::string preload;
    // With AddressSanitizer its runtime has to be loaded before the uninstrumented Python. Leak
    // detection is off, since what the interpreter itself leaves behind would make the exit code
    // fail.
    if (const char* rt = std::getenv("KR_ASAN_RUNTIME"))
        preload = std::string("ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD='") + rt + "' ";
    // The script goes through a variable, so the quotes inside it need no escaping for the shell.
    // The two paths become sys.argv[1] and sys.argv[2], and joining stderr to stdout brings a
    // failed assert's trace into the test's message.
    std::string cmd = preload + "/usr/bin/python3 -c \"$KR_SCRIPT\" '" + std::string(lib) + "' '" + ktdb + "' 2>&1";
    // Has to be set before popen, as the child takes its environment when it starts.
    setenv("KR_SCRIPT", script.c_str(), 1);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    std::string out;
    size_t n;
    // Read to the end before pclose, which waits for the child: a child blocked on a full pipe
    // would never finish.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("whole"), std::string::npos) << out;
}

}  // namespace
