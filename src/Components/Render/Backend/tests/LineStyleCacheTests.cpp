// Parameters by name on fragments and effect instances, and the line-style
// cache: one graph per style address and weight, one stroke per weight.
#include <gtest/gtest.h>

#include <string>

#include "QrvCapture.h"
#include "Render/Backend/Application.h"
#include "Render/Backend/LineStyleCache.h"
#include "Render/LineStyle.h"
#include "qrvfrag/Fragments.h"

using namespace krQRV;

namespace {
// Builds the UTF-8 encoded IString that the set() calls below take as a parameter name.
krString::IString styleTestName(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}
}  // namespace

// Checks that setting by name reports whether the input exists, and that each wrapper holds one
// counted reference to the fragment.
TEST(QrvFragmentParameters, SetByNameOnlyWhenTheInputExists)
{
    auto* raw = new qrvfrag::Fragment("F", 1);
    raw->addInput("Intensity", qrvfrag::ValueType::Float);
    raw->addInput("Color", qrvfrag::ValueType::Float3);
    // This reference keeps the raw pointer valid until the wrapper has taken its own. After the
    // unref below, the wrapper's reference is the only one left.
    raw->ref();
    {
        krQRV::Fragment f(raw);
        raw->unref();
        EXPECT_TRUE(f.set(styleTestName("Intensity"), 0.5f));
        EXPECT_FLOAT_EQ(raw->input(0)->floats()[0], 0.5f);
        EXPECT_TRUE(f.set(styleTestName("Color"), 0.1f, 0.2f, 0.3f));
        EXPECT_FLOAT_EQ(raw->input(1)->floats()[2], 0.3f);
        // An unknown name must return false for the float and the bool overload alike.
        EXPECT_FALSE(f.set(styleTestName("Missing"), 1.0f));
        EXPECT_FALSE(f.set(styleTestName("Missing"), true));
        // A copy keeps the fragment alive after the first goes.
        auto* copy = new krQRV::Fragment(f);
        EXPECT_EQ(raw->refs(), 2);
        // Assigning a null wrapper releases the reference f held, so the count falls from 2 to 1
        // and the copy is the sole owner. Once the copy is deleted, raw must not be used.
        f = krQRV::Fragment(nullptr);
        EXPECT_EQ(raw->refs(), 1);
        EXPECT_EQ(copy->get()->name(), "F");
        delete copy;
    }
}

// Sets one parameter of each type through the wrapper, then reads the result back from the
// instance as a fill colour and a pen.
TEST(QrvEffectParameters, SetByNameAndTypeOnTheInstance)
{
    kr::Reference<DevEffectInstance> solid = DevEffectInstance::createSolid();
    EffectInstance e(solid.get());
    EXPECT_TRUE(e.set(styleTestName("Opacity"), 0.25f));
    EXPECT_TRUE(e.set(styleTestName("Color"), 1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(e.set(styleTestName("Stipple"), true));
    EXPECT_TRUE(e.set(styleTestName("StipplePattern"), 0x0F0F));
    EXPECT_FALSE(e.set(styleTestName("NoSuch"), 1.0f));
    // A parameter of another type is refused and left as it was.
    EXPECT_FALSE(e.set(styleTestName("Opacity"), 3));
    // Color supplies red, green and blue and Opacity the alpha. The alpha of 0.25 also shows that
    // the refused integer 3 changed nothing.
    EXPECT_EQ(solid->fillColor(), QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.25f));
    EXPECT_EQ(solid->pen().style(), Qt::CustomDashLine);
}

// Follows the cache through hits and misses by the exact text it prints, then checks how graphs,
// strokes and pens are wired together.
TEST(QrvLineStyleCache, OneGraphPerStyleAndWeightOneStrokePerWeight)
{
    krRen::LineStyle s, t;
    t.setStipple(2, 0x00FF);
    LineStyleCache cache;
    EXPECT_EQ(qrvfrag::styleEngineSymbolize(), 1);
    qrvfrag::Fragment* first = nullptr;
    // The first call makes stroke 1 and graph 1, and its repeat prints nothing. Style t at the
    // same weight adds only graph 2, since the weight's stroke exists. Weight 2.0 needs both
    // stroke 2 and graph 3, which gives the five lines expected below.
    const std::string printed = qrvCapture(debugUsage(), [&] {
        first = cache.get(&s, 1.0);
        EXPECT_EQ(cache.get(&s, 1.0), first);
        qrvfrag::Fragment* other = cache.get(&t, 1.0);
        EXPECT_NE(other, first);
        EXPECT_NE(cache.get(&s, 2.0), first);
    });
    EXPECT_EQ(printed, "Created a LineStroke (1 in cache).\n"
                       "Created a line style FragmentGraph (1 in cache).\n"
                       "Created a line style FragmentGraph (2 in cache).\n"
                       "Created a LineStroke (2 in cache).\n"
                       "Created a line style FragmentGraph (3 in cache).\n");
    EXPECT_EQ(cache.numStrokes(), 2);
    EXPECT_EQ(cache.numGraphs(), 3);
    ASSERT_TRUE(first);
    // The graph's inputs: no effect from the stroke, the shared stroke, the style.
    LineStroke* stroke = cache.stroke(1.0);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->LineColor(), 0xFF000000u);
    EXPECT_DOUBLE_EQ(stroke->LineWeight(), 1.0);
    EXPECT_FALSE(first->input(std::string(qrvfrag::StyleParameters::GetEffectInstFromStroke))->boolValue());
    EXPECT_EQ(first->input(std::string(qrvfrag::StyleParameters::LineStroke))->pointer(), stroke);
    EXPECT_EQ(first->input(std::string(qrvfrag::StyleParameters::LineStyle))->pointer(), &s);
    // A different style at the same weight has its own graph but refers to the same stroke object.
    EXPECT_EQ(cache.get(&t, 1.0)->input(std::string(qrvfrag::StyleParameters::LineStroke))->pointer(), stroke);
    // The pair's pen: black, the weight wide, the style's dashes.
    DevEffectInstance* pen = cache.getEffect(&t, 1.0);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->pen().style(), Qt::CustomDashLine);
    EXPECT_EQ(pen->pen().color(), QColor(Qt::black));
    EXPECT_EQ(cache.getEffect(&s, 2.0)->pen().widthF(), 2.0);
}

// A null style still gets a graph, whose style input is a null pointer but keeps its Object type.
TEST(QrvLineStyleCache, NullStyleAndColourPacking)
{
    LineStyleCache cache;
    qrvfrag::Fragment* graph = cache.get(nullptr, 1.5);
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->input(std::string(qrvfrag::StyleParameters::LineStyle))->pointer(), nullptr);
    EXPECT_EQ(graph->input(std::string(qrvfrag::StyleParameters::LineStyle))->valueType(),
              qrvfrag::ValueType::Object);
    EXPECT_EQ(LineStroke::pack(0, 0, 0, 1), 0xFF000000u);
    // The bytes run alpha, red, green, blue and are truncated, not rounded: 0.999 * 255 = 254.7
    // gives FE, 0.5 gives 127 (7F) and 0.25 gives 63 (3F).
    EXPECT_EQ(LineStroke::pack(1.0f, 0.5f, 0.25f, 0.999f), 0xFEFF7F3Fu);
}
