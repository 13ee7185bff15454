// The handle of a KCurve's pin: it drags the pin through the KCurve
// context, marks it on a Ctrl-press, commits every release as "Add Point",
// carries a delete button beside it and coincides within two units.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace kctest;
using handletest::View;
using krLinear::Point;

namespace {

class PinTool : public KCurveStrokeContext {
public:
    explicit PinTool(epDC::DCGroup* group) : KCurveStrokeContext(nullptr, group) { notifyContextCreated(); }
};

// A started tool on a straight KCurve of 41 pins along x, and the handle
// of its end pin in a view.
struct PinView {
    // Declaration order matters: the tool is built from the document's group, so d has to come
    // first, and members are destroyed in reverse, so d goes last.
    KDoc d;
    kr::Reference<PinTool> tool{new PinTool(d.group.get())};
    kr::Reference<KCurveOperator> op;
    Point3d* pin = nullptr;
    View view{4.0};
    kr::Reference<KCurvePointManip> handle;
    const krLinear::AffineMatrix id{1.0};

    // The operator is evaluated and given to the started tool before the handle is made on the pin
    // at index 40. The checks are EXPECTs because a fatal ASSERT can't be used in a constructor.
    PinView()
    {
        handletest::HandleImages::get();
        op = KCurveOperator::create(xLine(41), d.group.get(), 6);
        EXPECT_GE(d.evaluate(), 0);
        EXPECT_TRUE(tool->start(d.view.get()));
        tool->setOperator(op.get());
        auto pins = pinsOf(*op);
        auto end = pins.find(40);
        EXPECT_TRUE(end != pins.end());
        pin = end->second;
        handle = kr::Reference<KCurvePointManip>(new KCurvePointManip(pin));
        handle->setContext(tool.get());
        view.root->addChild(handle.get());
    }
    ~PinView()
    {
        view.root->reset();
        // Taking child 0 until none is left avoids skipping any as the indices shift, and also
        // clears a delete button added beside the handle. The tool is ended after that, when no
        // handle in the view refers to it.
        while (view.root->getNumChildren() > 0)
            view.root->removeChild(view.root->getChild(0));
        tool->end(true, true, false);
    }
    // newButton is the button that changed with this event and buttons those held after it: a
    // press is 1, 1, a drag move 0, 1 and a release 1, 0.
    void send(const Point& at, int newButton, int buttons, int modifiers = 0)
    {
        krUI::MouseEvent e = view.at(at, newButton, buttons, modifiers);
        EXPECT_TRUE(handle->manipEvent(view, e, id));
    }
    std::string lastApplied() const
    {
        epKernel::Transaction* t = tool->getLastTransaction();
        // Without a transaction, or with an unnamed one, the result is an empty string, so a
        // missing commit shows as a failed comparison and not as a crash.
        return t && t->hasName() ? std::string(t->getName().str().asUTF8()) : std::string();
    }
};

}  // namespace

TEST(KCurvePointHandle, ADragMovesThePinAndTheReleaseAddsThePoint)
{
    PinView v;
    const Point at = v.pin->evalPoint();
    v.send(at, 1, 1);
    EXPECT_TRUE(v.handle->isDragging());
    v.send(Point(at[0], 6, 0), 0, 1);
    // The pin has moved on the drag event already; the release then commits it.
    EXPECT_NEAR(v.pin->evalPoint()[1], 6.0, 1e-9);
    v.send(Point(at[0], 6, 0), 1, 0);
    EXPECT_FALSE(v.handle->isDragging());
    EXPECT_EQ(v.lastApplied(), "Add Point");
    // The quad follows the pin.
    v.view.update();
    EXPECT_NEAR(v.handle->drawItem()->transform().getTranslate()[1], 6.0, 1e-9);
}

TEST(KCurvePointHandle, ACtrlPressMarksWithoutADragAndADeleteButtonClickMarksToo)
{
    PinView v;
    const Point at = v.pin->evalPoint();
    v.send(at, 1, 1, krUI::ControlModifier);
    EXPECT_TRUE(v.handle->markedForRemoval());
    EXPECT_FALSE(v.handle->isDragging());
    // After a marking press, moving with the button held must leave the pin where it was. The
    // release still commits, even with Ctrl let go by then.
    v.send(Point(at[0], 6, 0), 0, 1, krUI::ControlModifier);
    EXPECT_EQ(v.pin->evalPoint()[1], at[1]);
    v.send(at, 1, 0);
    EXPECT_EQ(v.lastApplied(), "Add Point");

    // The mark is cleared first, so that the one found below can come from the button alone. The
    // button hangs beside the handle under the view's root, not under the handle.
    v.handle->setMarkedForRemoval(false);
    v.handle->addDeleteHandle();
    DeleteHandleManip* button = v.handle->deleteHandle();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParent(), v.view.root.get());
    krUI::MouseEvent press = v.view.at(at, 1, 1);
    button->manipEvent(v.view, press, v.id);
    EXPECT_TRUE(v.handle->markedForRemoval());
    // A point that may not be deleted loses its button and ignores Ctrl.
    v.handle->setCanDelete(false);
    EXPECT_EQ(v.handle->deleteHandle(), nullptr);
    v.handle->setMarkedForRemoval(false);
    // With deletion disallowed, a Ctrl-press falls back to an ordinary drag, which the last
    // release ends.
    v.send(at, 1, 1, krUI::ControlModifier);
    EXPECT_FALSE(v.handle->markedForRemoval());
    EXPECT_TRUE(v.handle->isDragging());
    v.send(at, 1, 0);
}

TEST(KCurvePointHandle, ItCoincidesWithinTwoCanvasUnits)
{
    PinView v;
    const Point at = v.pin->evalPoint();
    // The limit is exclusive, as 2.0 fails, and z is ignored, as an offset of 4 there passes. The
    // last case has both offsets under 2 but a length of about 2.12, so the planar distance
    // decides and not each axis.
    struct Case {
        double dx, dy, dz;
        bool coincides;
    } cases[] = {{1.9, 0, 0, true}, {2.0, 0, 0, false}, {0, 1.9, 4, true}, {-1.5, 1.5, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(v.handle->coincidesWith(Point(at[0] + c.dx, at[1] + c.dy, at[2] + c.dz)), c.coincides)
            << c.dx << " " << c.dy;
}
