// Building an argument pane over a group of 200 mixed arguments, and its
// structural update after one argument is added, beside building the same
// Qt widgets directly (the peer: plain Qt, no model, no bindings).
#include <benchmark/benchmark.h>

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "UICommands/Application.h"
#include "UICommands/ArgumentKinds.h"
#include "UICommands/ArgumentPane.h"
#include "UICommands/Arguments.h"
#include "UICommands/Names.h"
#include "UICommands/ScalarValues.h"
#include "WidgetBenchSupport.h"
#include "Widgets/QtArgumentPane.h"
#include "Widgets/QtBoxes.h"
#include "Widgets/QtButtons.h"
#include "Widgets/QtRVEC.h"

namespace {


// The model's application, for the run of one benchmark only: the pen
// stream benchmark makes its own.
kr::Reference<krUI::Application> argPaneBenchModel()
{
    return kr::Reference<krUI::Application>(new krUI::Application);
}

// Five kinds in turn: a check box, a real-value edit, a push button, a
// combo box of four choices and a label.
kr::Reference<krUI::Argument> argPaneBenchArgument(int i)
{
    using namespace krUI;
    switch (i % 5) {
    case 0: {
        kr::Reference<ValueArgument> a(new ValueArgument(new BoolValue(i % 2 == 0)));
        a->setFormatBool();
        a->setLabel(new Label(krString::IString("Flag", krString::UTF8Encoding)));
        return kr::Reference<Argument>(a.get());
    }
    case 1: {
        kr::Reference<RealValue> v(new RealValue(i));
        v->setRange(0, 1000);
        kr::Reference<ValueArgument> a(new ValueArgument(v.get()));
        a->setFormatReal(1);
        a->setLabel(new Label(krString::IString("Size", krString::UTF8Encoding)));
        return kr::Reference<Argument>(a.get());
    }
    case 2: {
        kr::Reference<ValueArgument> a(new ValueArgument(new IntValue(0)));
        a->setFormatInt();
        a->setArgumentControlHint(EArgumentControlHint::PushButton);
        a->setLabel(new Label(krString::IString("Apply", krString::UTF8Encoding)));
        return kr::Reference<Argument>(a.get());
    }
    case 3: {
        kr::Reference<EnumArgument> e(new EnumArgument);
        e->setEnumArgumentKind(EEnumArgumentKind::Popup);
        for (int c = 0; c < 4; ++c) {
            kr::Reference<ArgumentItem> item(new ArgumentItem);
            item->setValue(new IntValue(0));
            item->setLabel(new Label(krString::IString("Choice", krString::UTF8Encoding)));
            e->addChoice(item.get());
        }
        return kr::Reference<Argument>(e.get());
    }
    default: {
        kr::Reference<LabelArgument> l(new LabelArgument);
        l->setLabel(new Label(krString::IString("Note", krString::UTF8Encoding)));
        return kr::Reference<Argument>(l.get());
    }
    }
}

struct ArgPaneBenchGroup {
    explicit ArgPaneBenchGroup(int count)
    {
        list = new krUI::Arguments;
        for (int i = 0; i < count; ++i)
            list->addArgument(argPaneBenchArgument(i).get());
        group = new krUI::GroupOfArguments(list.get());
        pane = new krUI::ArgumentPane(group.get());
    }
    kr::Reference<krUI::Arguments> list;
    kr::Reference<krUI::GroupOfArguments> group;
    kr::Reference<krUI::ArgumentPane> pane;
};

// A check button as the check-box binding sets it up, without the model.
QToolButton* argPaneBenchCheckButton()
{
    auto* b = new QToolButton;
    b->setCheckable(true);
    b->setProperty("isCheckButtonStyle", true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFont(smallControlFont());
    b->setText(QString());
    return b;
}

// The same widgets as the pane builds, set up the same way by hand.
QWidget* argPaneBenchDirect(int count)
{
    auto* top = new QWidget;
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0: {
            QToolButton* b = argPaneBenchCheckButton();
            b->setChecked(i % 2 == 0);
            layout->addWidget(b);
            break;
        }
        case 1: {
            auto* r = new QtRVEC;
            r->setFont(smallControlFont());
            r->setRange(0, 1000);
            r->setPrecision(1);
            r->setText(QStringLiteral("Size"));
            r->setValue(i);
            layout->addWidget(r);
            break;
        }
        case 2: {
            auto* b = new QToolButton;
            b->setFixedHeight(26);
            b->setText(QStringLiteral("Apply"));
            layout->addWidget(b);
            break;
        }
        case 3: {
            auto* c = new QtComboBox;
            c->setFont(smallControlFont());
            for (int k = 0; k < 4; ++k)
                c->addItem(QIcon(), QStringLiteral("Choice"));
            c->setCurrentIndex(0);
            c->setMaxVisibleItems(15);
            layout->addWidget(c);
            break;
        }
        default: {
            auto* l = new QLabel(top);
            l->setIndent(l->indent() + 2);
            l->setText(QStringLiteral("Note"));
            layout->addWidget(l);
            break;
        }
        }
    }
    layout->addStretch(0);
    return top;
}

void BM_ArgumentPaneBuild(benchmark::State& state)
{
    widgetBenchApp();
    kr::Reference<krUI::Application> model = argPaneBenchModel();
    ArgPaneBenchGroup g(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* pane = new krUI::QtArgumentPane(g.pane.get());
        benchmark::DoNotOptimize(pane);
        state.PauseTiming();
        delete pane;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArgumentPaneBuild)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DirectWidgetsBuild(benchmark::State& state)
{
    widgetBenchApp();
    int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QWidget* top = argPaneBenchDirect(count);
        benchmark::DoNotOptimize(top);
        state.PauseTiming();
        delete top;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DirectWidgetsBuild)->Arg(200)->Unit(benchmark::kMillisecond);

// One argument added to the 200: the pane's update against inserting the
// one widget by hand.
// Adds one argument to the group again and again, with or without a pane
// listening; the removal is not timed.
void argPaneBenchAddOne(benchmark::State& state, bool withPane)
{
    widgetBenchApp();
    kr::Reference<krUI::Application> model = argPaneBenchModel();
    ArgPaneBenchGroup g(static_cast<int>(state.range(0)));
    krUI::QtArgumentPane* pane = withPane ? new krUI::QtArgumentPane(g.pane.get()) : nullptr;
    kr::Reference<krUI::Argument> extra = argPaneBenchArgument(0);
    for (auto _ : state) {
        g.list->addArgument(extra.get());
        state.PauseTiming();
        g.list->removeArgument(extra.get());
        state.ResumeTiming();
    }
    delete pane;
}

void BM_ArgumentPaneAddOne(benchmark::State& state)
{
    argPaneBenchAddOne(state, true);
}
BENCHMARK(BM_ArgumentPaneAddOne)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_DirectWidgetsAddOne(benchmark::State& state)
{
    widgetBenchApp();
    QWidget* top = argPaneBenchDirect(static_cast<int>(state.range(0)));
    auto* layout = static_cast<QVBoxLayout*>(top->layout());
    for (auto _ : state) {
        QToolButton* b = argPaneBenchCheckButton();
        layout->insertWidget(layout->count() - 1, b);
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    delete top;
}
BENCHMARK(BM_DirectWidgetsAddOne)->Arg(200)->Unit(benchmark::kMicrosecond);

// The model's own share of adding one: the list's insertion and its
// messages with no pane listening.
void BM_ArgumentModelAddOne(benchmark::State& state)
{
    argPaneBenchAddOne(state, false);
}
BENCHMARK(BM_ArgumentModelAddOne)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
