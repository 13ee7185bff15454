// A text turned and scaled by its handles, each release one step of the
// text tool; undoing both steps gives the saved document back byte for
// byte.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "ManipTestUtil.h"
#include "TextHandleTestUtil.h"

using namespace epIllustration;
using krLinear::Point2;

namespace {

// A constant time, so that two saves of the same document do not differ by the moment they were
// written.
int64_t textUndoClock() { return 1700000000; }


}  // namespace

TEST(TextHandleUndo, UndoingTheTurnAndTheScaleGivesTheSavedDocumentBack)
{
    epKernel::PFFileHeader::setClockForTests(&textUndoClock);
    char pattern[] = "/tmp/textundoXXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        texttest::TextPage p;
        VectorText* t = p.text("Hi", 20, Point2(-20, -10), 40, 20);
        kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
        ASSERT_TRUE(tool->start(p.view.get()));
        tool->setVectorText(t);
        tool->setSelectedVectorText({t});
        tool->getFontInfo()->setPointSize(20);
        // The size of 20 is applied before the first save, so it belongs to the state the two
        // undos return to. Were it left pending, the first handle's step could carry it along.
        ASSERT_EQ(tool->apply(tool->getOperationName()), 1);
        const std::string before = texttest::savedBytes(p.doc.get(), dir + "/before.bin");
        // Two failed saves would give equal strings, and the final comparison would then pass
        // without proving anything.
        ASSERT_NE(before, "save failed");
        const uint64_t ids = p.doc->getMaxId();

        texthandletest::Owner owner;
        owner.context = tool->getTransformContext();
        maniptest::Call call;
        const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, Point2(0, 0));
        auto send = [&](epCommonModel::Manipulator& h, krUI::MouseEvent (*make)(double, double), double x, double y) {
            krUI::MouseEvent e = make(x - o[0], y - o[1]);
            h.manipEvent(call, e, krLinear::AffineMatrix(1.0));
        };
        kr::Reference<RotateTextManip> knob(new RotateTextManip(&owner));
        send(*knob, maniptest::press, 40, 0);
        // 0.5 radians is about 28.6 degrees, more than 8 from both 0 and 45, so the text takes a
        // free angle and no snap.
        send(*knob, maniptest::drag, 40 * std::cos(0.5), 40 * std::sin(0.5));
        send(*knob, maniptest::release, 40 * std::cos(0.5), 40 * std::sin(0.5));
        kr::Reference<ScaleTextFontManip> font(new ScaleTextFontManip(&owner));
        send(*font, maniptest::press, 0, 0);
        // The text is already turned by 0.5 radians, so a move of 8 up the canvas is a rise of 8 *
        // cos(0.5), about 7, in the text's frame: the font grows from 20 to about 27.
        send(*font, maniptest::drag, 0, 8);
        send(*font, maniptest::release, 0, 8);
        // Shows that the saved bytes do reflect the handles' changes, without which the equality
        // after the undos would mean little.
        EXPECT_NE(texttest::savedBytes(p.doc.get(), dir + "/after.bin"), before);
        // The newest step goes first: this takes back the scale, the next undo the turn.
        ASSERT_TRUE(tool->undo());
        ASSERT_TRUE(tool->undo());
        EXPECT_DOUBLE_EQ(tool->getTransformContext()->getRotation(), 0);
        EXPECT_DOUBLE_EQ(t->getFontInfo()->getPointSize(), 20);
        EXPECT_EQ(p.doc->getMaxId(), ids) << "the handles draw no identifiers";
        EXPECT_EQ(texttest::savedBytes(p.doc.get(), dir + "/undone.bin"), before);
        tool->end(false, false, false);
    }
    // Put back after the block, when the last save is done and the tool and page are gone, so the
    // fixed time does not reach other tests.
    epKernel::PFFileHeader::setClockForTests(nullptr);
    rmdir(dir.c_str());
}
