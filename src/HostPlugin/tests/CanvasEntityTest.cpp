// The canvas entity: defaults, filing through a drawing, drawing, paper space
// and the module's class registration.
#include "HostPluginFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST_F(HostPluginTest, NewCanvasIsTheUnitSquareWithEverythingOn)
{
    ZKPWOrvelIllustrationEditor c;
    KtGePoint3d o;
    KtGeVector3d x, y;
    c.getOrientation(o, x, y);
    EXPECT_EQ(o, KtGePoint3d(0, 0, 0));
    EXPECT_EQ(x, KtGeVector3d(1, 0, 0));
    EXPECT_EQ(y, KtGeVector3d(0, 1, 0));
    int w = 0, h = 0;
    c.getImageSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(c.getUnit(), KtDbPlotSettings::kInches);
    EXPECT_TRUE(c.getIsLockRation());
    EXPECT_TRUE(c.m_isVectorUnderlayOn && c.m_isVectorUnderlayMerge && c.m_isVectorUnderlayHiddenLineOn &&
                c.m_isPaintUnderlayOn && c.m_isPaintUnderlayMerge && c.m_isBackgroundlayerTransparence);
    // The class's creator makes the same canvas.
    std::unique_ptr<KtRxObject> made(ZKPWOrvelIllustrationEditor::desc()->create());
    // cast returns null for an object of another class, so this also checks what the creator
    // builds.
    ASSERT_NE(ZKPWOrvelIllustrationEditor::cast(made.get()), nullptr);
    EXPECT_STREQ(ZKPWOrvelIllustrationEditor::desc()->dxfName(), "ZKPWORVELILLUSTRATIONEDITOR");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(std::string(ZKPWOrvelIllustrationEditor::desc()->appName()).rfind("ORVELOSTDORVELAPPAPP |Product Desc: Orvel Illustration Editor |Company: ", 0), 0u);
}

TEST_F(HostPluginTest, DrawingRoundTripKeepsEveryFieldInItsPlace)
{
    // Origin, edge lengths and pixel sizes differ from each other and from the defaults, so a
    // swapped or skipped item would show.
    KtDbObjectId id = addCanvas(KtGePoint3d(1, 2, 0), 30, 20, 640, 480, false);
    ZKPWOrvelIllustrationEditor* c = nullptr;
    ASSERT_EQ(ktdbOpenObject(c, id, KtDb::kForWrite), Ostd::eOk);
    c->m_isVectorUnderlayHiddenLineOn = false;  // merge stays on beside it
    // The seven flags are now filed as 0, 1, 1, 0, 0, 1, 1, a pattern that reads differently when
    // moved by one place.
    c->m_isPaintUnderlayOn = false;
    c->setUnit(KtDbPlotSettings::kMillimeters);
    c->close();
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/canvasXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/c.dxf";
    ASSERT_EQ(db->saveAs(path.c_str(), KtDb::kDHL_1015), Ostd::eOk);
    KtDbDatabase back(false);
    ASSERT_EQ(back.readDwgFile(path.c_str()), Ostd::eOk);
    std::remove(path.c_str());
    rmdir(tmpl);
    auto ents = back.modelSpaceEntities();
    ASSERT_EQ(ents.size(), 1u);
    ASSERT_EQ(ktdbOpenObject(c, ents[0], KtDb::kForRead), Ostd::eOk);
    KtGePoint3d o;
    KtGeVector3d x, y;
    c->getOrientation(o, x, y);
    EXPECT_EQ(o, KtGePoint3d(1, 2, 0));
    EXPECT_EQ(x, KtGeVector3d(30, 0, 0));
    EXPECT_EQ(y, KtGeVector3d(0, 20, 0));
    EXPECT_FALSE(c->getIsLockRation());
    EXPECT_TRUE(c->m_isVectorUnderlayOn);
    EXPECT_TRUE(c->m_isVectorUnderlayMerge);
    EXPECT_FALSE(c->m_isVectorUnderlayHiddenLineOn);
    EXPECT_FALSE(c->m_isPaintUnderlayOn);
    EXPECT_TRUE(c->m_isPaintUnderlayMerge);
    EXPECT_TRUE(c->m_isBackgroundlayerTransparence);
    // Unit and pixel size travel after the ten items.
    int w = 0, h = 0;
    c->getImageSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(c->getUnit(), KtDbPlotSettings::kMillimeters);
    c->close();
}

// The canvas's filing items as a drawing carries them, after its subclass marker.
std::string canvasDrawing(const std::string& items)
{
    // DXF alternates group codes and values, one per line, so items has to come in whole pairs,
    // each line ended by a newline.
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
           "0\nZKPWORVELILLUSTRATIONEDITOR\n5\n40\n100\nAcDbEntity\n8\n0\n100\nZKPWOrvelIllustrationEditor\n" +
           items + "0\nENDSEC\n0\nEOF\n";
}

// Origin (0, 0, 0), edges (4, 0, 0) and (0, 3, 0), then the seven flags, of which only the fourth,
// hidden line, is 0.
const char kTenItems[] = "10\n0\n20\n0\n30\n0\n11\n4\n21\n0\n31\n0\n11\n0\n21\n3\n31\n0\n"
                         "290\n1\n290\n1\n290\n1\n290\n0\n290\n1\n290\n1\n290\n1\n";

TEST_F(HostPluginTest, FilingReadsOlderDrawingsAndRefusesShortOnes)
{
    struct Case {
        std::string items;
        Ostd::ErrorStatus status;
        int width;
    } cases[] = {
        {kTenItems, Ostd::eOk, 1},                                 // written without unit and size
        {std::string(kTenItems) + "91\n1\n91\n800\n91\n600\n", Ostd::eOk, 800},
        {std::string(kTenItems).substr(0, std::string(kTenItems).size() - 6), Ostd::eFilerError, 0},  // a flag short
        {std::string(kTenItems) + "91\n1\n91\n800\n", Ostd::eFilerError, 0},       // height missing
        {std::string(kTenItems) + "91\n7\n91\n800\n91\n600\n", Ostd::eFilerError, 0},  // no such unit
    };
    // The case that is a flag short drops the last six characters, which is one whole pair, 290
    // and 1 with their newlines. A missing height is refused while a missing unit is not, because
    // the optional part counts as present once its unit is read.
    for (const Case& c : cases) {
        std::string text = canvasDrawing(c.items);
        KtDbDatabase d(false);
        // A canvas that refuses its items fails the whole read, so its status is what readDxfText
        // returns.
        ASSERT_EQ(d.readDxfText(text.data(), text.size()), c.status) << c.items;
        if (c.status != Ostd::eOk)
            continue;
        ZKPWOrvelIllustrationEditor* canvas = nullptr;
        ASSERT_EQ(ktdbOpenObject(canvas, d.modelSpaceEntities().at(0), KtDb::kForRead), Ostd::eOk);
        int w = 0, h = 0;
        canvas->getImageSize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_FALSE(canvas->m_isVectorUnderlayHiddenLineOn);
        canvas->close();
    }
}

TEST_F(HostPluginTest, WrittenDrawingPassesEzdxfAudit)
{
    // A nonzero status covers a missing interpreter as well as a missing module; either one skips
    // the test.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    addCanvas(KtGePoint3d(0, 0, 0), 10, 5);
    char tmpl[] = "/tmp/canvasXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/c.dxf";
    ASSERT_EQ(db->saveAs(path.c_str(), KtDb::kDHL_1018), Ostd::eOk);
    // The script can fail in two ways: an unreadable file raises an exception, which makes Python
    // exit with 1, and audit errors give 1 explicitly.
    std::string cmd = "/usr/bin/python3 -c 'import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); a = d.audit(); "
                      "print([e.dxftype() for e in d.modelspace()]); sys.exit(1 if a.has_errors else 0)' " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(HostPluginTest, OutlineIsDrawnOnlyWhileDragged)
{
    ZKPWOrvelIllustrationEditor c;
    c.setOrientation(KtGePoint3d(1, 1, 0), KtGeVector3d(4, 0, 0), KtGeVector3d(0, 2, 0));
    KtGeMatrix3d ucs = KtGeMatrix3d::translation(KtGeVector3d(100, 0, 0));
    // The UCS shift by 100 must appear in the recorded transform and not in the vertices, which
    // stay in UCS coordinates.
    ktedSetCurrentUCS(ucs);
    KtGiViewportDraw vd;
    EXPECT_FALSE(c.subWorldDraw(&vd));
    c.subViewportDraw(&vd);
    EXPECT_TRUE(vd.geometry().drawn.empty());
    vd.dragging = true;
    c.subViewportDraw(&vd);
    ASSERT_EQ(vd.geometry().drawn.size(), 1u);
    const KtGiDrawn& d = vd.geometry().drawn[0];
    EXPECT_EQ(d.kind, "polyline");
    // From origin (1, 1) with edges (4, 0) and (0, 2): the first corner is origin plus y edge, (1,
    // 3), and the fifth repeats it.
    const double expect[5][2] = {{1, 3}, {5, 3}, {5, 1}, {1, 1}, {1, 3}};
    ASSERT_EQ(d.points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.points[i].x, expect[i][0]);
        EXPECT_EQ(d.points[i].y, expect[i][1]);
    }
    KtCmColor red;
    red.setRGB(165, 0, 0);
    EXPECT_TRUE(d.color == red);
    EXPECT_EQ(d.linetype, "Continuous");
    EXPECT_EQ(d.lineWeight, 0);
    EXPECT_TRUE(d.transform.isEqualTo(ucs));
    EXPECT_EQ(vd.geometry().depth(), 0u);  // the transform was popped
    EXPECT_EQ(c.subViewportDrawLogicalFlags(&vd), 0u);
}

TEST_F(HostPluginTest, PaperSpaceFollowsTileMode)
{
    ZKPWOrvelIllustrationEditor c;
    // TILEMODE has no value yet, so the lookup fails and the answer is false; this has to run
    // before the loop sets it.
    EXPECT_FALSE(c.InPaperSpace());  // unreadable
    struct Case {
        short type;
        int value;
        bool paper;
    } cases[] = {{RTSHORT, 0, true}, {RTSHORT, 1, false}, {RTLONG, 0, true}, {RTLONG, 1, false}};
    for (const Case& k : cases) {
        resbuf rb;
        rb.restype = k.type;
        // InPaperSpace picks the member of resval by restype, so the value has to go into the
        // matching one.
        if (k.type == RTSHORT)
            rb.resval.rint = static_cast<short>(k.value);
        else
            rb.resval.rlong = k.value;
        ASSERT_EQ(ktedSetVar("TILEMODE", &rb), RTNORM);
        EXPECT_EQ(c.InPaperSpace(), k.paper) << k.value;
    }
}

TEST_F(HostPluginTest, ModuleRegistersItsClassAndRefusesAnImpostor)
{
    EXPECT_NE(ktrxLookupClass("ClassDictionary", "ZKPWOrvelIllustrationEditor"), nullptr);
    // A second initialisation of the same class is accepted.
    EXPECT_EQ(ktrxEntryPoint(1, nullptr), 0);
    // 9 lies within the accepted range but has no handler, and 99 lies outside it; both are
    // ignored with 0.
    EXPECT_EQ(ktrxEntryPoint(9, nullptr), 0);
    EXPECT_EQ(ktrxEntryPoint(99, nullptr), 0);
    ASSERT_EQ(ktrxEntryPoint(2, nullptr), 0);
    EXPECT_EQ(ktrxLookupClass("ClassDictionary", "ZKPWOrvelIllustrationEditor"), nullptr);
    // Another class under the canvas's name fails the load, not the process.
    KtRxClass* impostor = newKtRxClass("ZKPWOrvelIllustrationEditor", "KtDbEntity", 1, 0, 0,
                                       []() -> KtRxObject* { return nullptr; }, "OTHER", "");
    // The impostor's creator differs from createCanvas, which is how onInit tells it apart; its
    // descriptor is left in place.
    EXPECT_NE(ktrxEntryPoint(1, nullptr), 0);
    // The name has to be free again before the module can load, and the last call leaves the class
    // registered.
    deleteKtRxClass(impostor);
    EXPECT_EQ(ktrxEntryPoint(1, nullptr), 0);
}

}  // namespace
