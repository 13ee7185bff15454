// The bench of the text manipulator tests: a canvas pane widget with a
// camera, a vector text on a layer of a transacted document, and a text
// tool that edits that text and commits each named step as a transaction
// of the document, so that undo and redo can be checked in it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/SelectionManipulators/TextManipulator.h"
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtMultilineTextEdit.h"
#include "inputkinds/InputEvents.h"

namespace texttest {

using epIllustration::TextTool;
using epIllustration::TextTransformTool;
using epIllustration::VectorText;
using krLinear::Point;
using krLinear::Point2;

inline void ensureApp()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "textsession";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

inline QFont benchFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    return f;
}

// A pane 800 x 600 whose canvas origin sits at pane (ox, oy), canvas y
// upwards, pane y downwards, `zoom` pixels a unit.
struct Pane : epIllustration::TextCanvasPane {
    QWidget* w = nullptr;
    double zoom = 1.0, ox = 0.0, oy = 600.0;
    int updates = 0;
    Pane()
    {
        ensureApp();
        w = new QWidget();
        w->resize(800, 600);
        w->show();
    }
    ~Pane() override { delete w; }
    QWidget* widget() override { return w; }
    Point2 toPane(const Point& c) const override { return Point2(ox + zoom * c[0], oy - zoom * c[1]); }
    Point toCanvas(const Point2& p) const override { return Point((p[0] - ox) / zoom, (oy - p[1]) / zoom, 0.0); }
    void addUpdate() override { ++updates; }
    // A pointer event at a pane point.
    krUI::MouseEvent mouse(const Point2& at, int newButton, int buttons) const
    {
        const QPoint g = w ? w->mapToGlobal(QPoint(int(at[0]), int(at[1]))) : QPoint(int(at[0]), int(at[1]));
        const Point2 frac(at[0] - int(at[0]), at[1] - int(at[1]));
        const Point2 screen(g.x() + frac[0], g.y() + frac[1]);
        return krUI::MouseEvent(at, at, screen, newButton, buttons, newButton ? 1 : 0, 0);
    }
};

struct Tool;

struct TransformTool : TextTransformTool {
    Tool* tool = nullptr;
    Point corners[4];
    Point pivot{0, 0, 0};
    double rotation = 0.0;
    int pivotSets = 0;
    TextTool* getVectorTextContext() override;
    VectorText* getActiveVectorText() override;
    Point getCornerPoint(int k) const override { return corners[k]; }
    void setCornerPoint(int k, const Point& p) override { corners[k] = p; }
    void setPivot(const Point& p) override
    {
        ++pivotSets;
        if (p == pivot)
            return;
        pivot = p;
        modifiedSignal.emit();
    }
    Point getPivot() const override { return pivot; }
    double getRotation() const override { return rotation; }
    void translate(double dx, double dy) override;
};

// The text tool over one text of the bench's layer; each apply ends the
// open transaction under its name and opens the next.
struct Tool : TextTool {
    class Op : public epKernel::OperationContext {
    public:
        krString::DynamicIString getOperationName() const override
        {
            return krString::intern_dynamic(krString::IString("text", krString::UTF8Encoding));
        }
    };

    // The text services the host connects at start-up (text measures).
    vctest::ConnectedStrokes connected;
    dmtest::PageDoc page;
    kr::Reference<epIllustration::VectorLayer> layer;
    kr::Reference<epKernel::OccurrenceRoot> shownView;
    kr::Reference<VectorText> made;
    VectorText* text = nullptr;
    epKernel::Transaction* open = nullptr;
    QString string;
    int mode = eNoSession;
    bool undoing = false, redoing = false, withTransform = true;
    std::vector<std::string> steps;
    int removed = 0;
    TransformTool transform;
    kr::Reference<Op> op{new Op()};

    Tool()
    {
        ensureApp();
        vctest::registerContentTypes();
        epKernel::Transaction* t = page.start("setup");
        epKernel::Instance* shown = page.root->createVectorLayer(-1, 1);
        layer = epIllustration::VectorLayer::getVectorLayer(shown);
        made = VectorText::create(layer.get(), 6);
        // Corner 3, the upper left, anchors the text, as the text tool's.
        made->setBoundingBox(Point2(100, 300), 200, 60);
        page.end(t);
        // The view the handles work in shows the text's layer.
        shownView = epKernel::OccurrenceRoot::create(shown);
        text = made.get();
        transform.tool = this;
        open = page.start("session");
    }
    ~Tool() override
    {
        if (open)
            page.end(open);
    }
    epKernel::OperationContext* getOperation() override { return op.get(); }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return shownView.get(); }
    epKernel::OperationContext::EApplyResult apply(const char* name) override
    {
        steps.push_back(name);
        page.end(open);
        open = page.start(name);
        return 1;
    }
    int getOperationMode() const override { return mode; }
    void setOperationMode(int m) override
    {
        mode = m;
        operationModeSignal.emit(m);
    }
    VectorText* getVectorText() const override { return text; }
    void setVectorText(VectorText* t) override { text = t; }
    void removeText() override
    {
        ++removed;
        if (text)
            layer->removeEntity(text);
    }
    void setString(const QString& s) override { string = s; }
    void updateText() override
    {
        if (text)
            text->setString(krUI::QStringToIString(string));
    }
    TextTransformTool* getTransformContext() override { return withTransform ? &transform : nullptr; }
    bool isUndoing() const override { return undoing; }
    bool isRedoing() const override { return redoing; }
    QString getString() const override { return string; }
    QFont getFont() const override { return benchFont(); }
    Point getSeedPoint() const override
    {
        const Point2 c = text->getCorner(VectorText::eCorner3);
        return Point(c[0], c[1], 0);
    }
    bool hasTransform() const override { return withTransform; }
    double getRotation() const override { return transform.rotation; }
    Point getPivot() const override { return transform.pivot; }

    // The document's string of the text, committed or not.
    QString stored() const { return made.isNull() ? QString() : krUI::IStringToQString(made->getString()); }
    bool undo()
    {
        page.end(open);
        open = nullptr;
        const bool ok = page.undo();
        open = page.start("session");
        return ok;
    }
};

inline TextTool* TransformTool::getVectorTextContext()
{
    return tool;
}
inline VectorText* TransformTool::getActiveVectorText()
{
    return tool->text;
}
inline void TransformTool::translate(double dx, double dy)
{
    VectorText* t = tool->text;
    if (!t)
        return;
    const Point2 c0 = t->getCorner(VectorText::eCorner0), c1 = t->getCorner(VectorText::eCorner1),
                 c2 = t->getCorner(VectorText::eCorner2), c3 = t->getCorner(VectorText::eCorner3);
    const krLinear::Vector2 d(dx, dy);
    t->setBoundingBox(c0 + d, c1 + d, c2 + d, c3 + d);
    modifiedSignal.emit();
}

// Types into the editor as the keyboard does.
inline void key(QWidget* target, int qtKey, Qt::KeyboardModifiers mods, const QString& text = QString(), bool press = true)
{
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(target, &e);
}

inline void type(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        key(target, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        key(target, c.toUpper().unicode(), Qt::NoModifier, QString(c), false);
    }
}

// A manipulator on the bench's pane, bound to its tool; the clock is the
// test's.
struct TextBench {
    Pane pane;
    Tool tool;
    double now = 100.0;
    kr::Reference<epIllustration::TextManipulator> manip;
    handletest::View view;
    TextBench() : manip(new epIllustration::TextManipulator(&pane, [this] { return now; }))
    {
        manip->setContext(&tool);
    }
    virtual ~TextBench()
    {
        if (tool.mode != TextTool::eNoSession)
            tool.setOperationMode(TextTool::eNoSession);
    }
    krUI::QtMultilineTextEdit* edit() const { return manip->getTransparentTextEditWidget(); }
    void startInput()
    {
        tool.setOperationMode(TextTool::eInput);
    }
    // An input session with the text typed into its editor.
    void startTyping(const QString& text)
    {
        startInput();
        type(edit(), text);
    }
};

}  // namespace texttest
