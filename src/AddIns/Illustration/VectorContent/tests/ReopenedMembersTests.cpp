// A vector layer saved and opened again draws every member it holds, in
// whatever company: the file keeps the layer's own image but not the
// images its strokes and texts are blended from, so the first blend after
// opening must not put blank ones over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Image;
using epIllustration::VectorLayer;
using epIllustration::VectorText;

namespace {

void registerMembersTypes()
{
    static const bool done = [] {
        vctest::registerContentTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epIllustration::FillInfo::registerType(a);
        epIllustration::TextFillInfo::registerType(a);
        epIllustration::TextToImageOperator::registerType(a);
        epIllustration::FillWarpOperator::registerType(a);
        // The curve model's solvers evaluate the pen strokes' operators.
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

// The run-time brushes the pen strokes take their definition from; they
// outlive the pages, as in the program.
struct RunTimeBrushes {
    kr::Reference<epIllustration::Brushes> list;
    RunTimeBrushes()
    {
        list = epIllustration::Brushes::create();
        epIllustration::createBuiltInBrushes();
    }
    ~RunTimeBrushes() { list->shutdown(false); }
};

struct MembersPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    epIllustration::VectorTextUtilServices savedUtil = epIllustration::vectorTextUtilServices();
    MembersPage()
    {
        vctest::offscreenApp();
        registerMembersTypes();
        epKernel::Transaction* t = start("page");
        doc->setSize(256, 160);
        end(t);
    }
    ~MembersPage() { epIllustration::setVectorTextUtilServices(savedUtil); }
};

void addMemberCurves(VectorLayer* layer)
{
    const float red[4] = {1.f, 0.f, 0.f, 1.f};
    const double ends[][4] = {{20, 140, 70, 30}, {70, 30, 120, 140}, {120, 140, 20, 140}, {140, 100, 240, 60}};
    for (const double* e : ends) {
        kr::vector<krLinear::Point2> polyline;
        for (int i = 0; i < 8; ++i)
            polyline.push_back(krLinear::Point2(e[0] + (e[2] - e[0]) * i / 7.0, e[1] + (e[3] - e[1]) * i / 7.0));
        ASSERT_NE(epIllustration::vectorLayerCreatePenStroke(layer, vctest::segment(e[0], e[1], e[2], e[3]), polyline,
                                                             red),
                  nullptr);
    }
}

void addMemberText(VectorLayer* layer)
{
    kr::Reference<VectorText> text = VectorText::create(layer, 6);
    kr::Reference<epIllustration::FontInfo> font = epIllustration::FontInfo::create(layer, 6);
    font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
    font->setPixelSize(40);
    font->setColor(PaintColor(0.f, 0.f, 1.f, 1.f));
    text->setFontInfo(font);
    text->setString(krString::IString("Hello", krString::UTF8Encoding));
    text->setBoundingBox(krLinear::Point2(130, 10), 120, 50);
    ASSERT_NE(layer->registerText(text.get()), nullptr);
}

std::vector<uint32_t> membersPixels(Image* image)
{
    std::vector<uint32_t> out;
    kr::TempReference<ilWQMImage> raster = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    for (int y = 0; smart && y < 160; ++y)
        for (int x = 0; x < 256; ++x)
            out.push_back(smart->GetPixel(x, y));
    return out;
}

int membersInked(const std::vector<uint32_t>& pixels)
{
    int n = 0;
    for (uint32_t p : pixels)
        n += (p >> 24) != 0;
    return n;
}

int membersDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return int(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

void membersEvaluate(VectorLayer* layer) { layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr)); }

}  // namespace

TEST(ReopenedVectorLayer, EveryMemberIsDrawnAfterOpeningWhateverSharesTheLayer)
{
    RunTimeBrushes brushes;
    // What the layer holds when saved, in the order made; and what is
    // added to it once it is open again.
    struct Case {
        const char* name;
        std::vector<void (*)(VectorLayer*)> saved;
        std::vector<void (*)(VectorLayer*)> addedAfter;
    } const cases[] = {
        {"curves", {addMemberCurves}, {}},
        {"text", {addMemberText}, {}},
        {"curves, text", {addMemberCurves, addMemberText}, {}},
        {"text, curves", {addMemberText, addMemberCurves}, {}},
        {"curves, a text added after opening", {addMemberCurves}, {addMemberText}},
        {"text, curves added after opening", {addMemberText}, {addMemberCurves}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dmtest::TempFolder dir;
        const std::string path = dir.path + "/members.ils";
        uint64_t layerId = 0;
        std::vector<uint32_t> want;
        {
            MembersPage p;
            epKernel::Transaction* t = p.start("members");
            VectorLayer* layer = VectorLayer::getVectorLayer(p.root->createVectorLayer(-1, 1));
            for (auto add : c.saved)
                add(layer);
            p.end(t);
            membersEvaluate(layer);
            layerId = layer->getId();
            if (!c.addedAfter.empty()) {
                // The whole content, made on a page of its own, is what
                // the opened page must draw once the rest is added.
                MembersPage whole;
                epKernel::Transaction* w = whole.start("members");
                VectorLayer* all = VectorLayer::getVectorLayer(whole.root->createVectorLayer(-1, 1));
                for (auto add : c.saved)
                    add(all);
                for (auto add : c.addedAfter)
                    add(all);
                whole.end(w);
                membersEvaluate(all);
                want = membersPixels(all->getRasterizedImg());
            } else {
                want = membersPixels(layer->getRasterizedImg());
            }
            p.doc->setFilename(dmtest::wide(path));
            p.doc->setNeedSave(true);
            p.doc->setDirtyPersistence(true, true);
            ASSERT_TRUE(p.doc->save(false, false));
        }
        ASSERT_GT(membersInked(want), 300);
        MembersPage again;
        dmtest::Reopened opened(path);
        ASSERT_NE(opened.illustration, nullptr);
        VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
        ASSERT_NE(layer, nullptr);
        membersEvaluate(layer);
        if (c.addedAfter.empty()) {
            EXPECT_EQ(membersDiffering(membersPixels(layer->getRasterizedImg()), want), 0);
            continue;
        }
        epKernel::Transaction* t = epKernel::startTransaction(again.view.get(), krString::intern_dynamic(u"more"));
        for (auto add : c.addedAfter)
            add(layer);
        epKernel::endTransaction(again.view.get(), t);
        membersEvaluate(layer);
        EXPECT_EQ(membersDiffering(membersPixels(layer->getRasterizedImg()), want), 0);
    }
}

namespace {

// Each curve's tessellation vertices, sorted: the layer's curves have no
// order of their own.
std::vector<std::vector<double>> membersTessellations(VectorLayer* layer)
{
    std::vector<std::vector<double>> out;
    kr::vector<epKernel::Entity*> strokes;
    layer->getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes) {
        auto* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
        epCommonModel::KCurveOperator* op = stroke ? layer->getKCurveOper(stroke->getNurbsCurve()) : nullptr;
        std::vector<double> line;
        if (epCommonModel::Polyline2d* tess = op ? op->getTess() : nullptr) {
            kr::vector<krLinear::Point2> v;
            tess->getVertices(v);
            for (const krLinear::Point2& p : v)
                line.insert(line.end(), {p[0], p[1]});
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A layer made from the stored form of another (a paste, a duplicate of a
// layer of an opened page) is read into a document of its own: its curves
// are made again from their splines as an opened page's are, or they keep
// no vertices, and no tool can pick or reshape them.
TEST(ReopenedVectorLayer, ALayerDuplicatedFromItsStoredFormKeepsEveryCurvesVertices)
{
    RunTimeBrushes brushes;
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/duplicated.ils";
    uint64_t layerId = 0;
    {
        MembersPage p;
        epKernel::Transaction* t = p.start("curves");
        VectorLayer* layer = VectorLayer::getVectorLayer(p.root->createVectorLayer(-1, 1));
        addMemberCurves(layer);
        p.end(t);
        membersEvaluate(layer);
        layerId = layer->getId();
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    MembersPage again;
    dmtest::Reopened opened(path);
    ASSERT_NE(opened.illustration, nullptr);
    VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
    ASSERT_NE(layer, nullptr);
    const std::vector<std::vector<double>> read = membersTessellations(layer);
    ASSERT_EQ(read.size(), 4u);
    for (const std::vector<double>& line : read)
        ASSERT_GE(line.size(), 12u);
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(layer->getMembership());
    ASSERT_NE(owner, nullptr);
    kr::Reference<epKernel::Group> made = layer->duplicate(owner, nullptr);
    VectorLayer* copy = VectorLayer::getAsVectorLayer(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, layer);
    EXPECT_EQ(membersTessellations(copy), read);
}

namespace {

// The spline of each curve of the layer: its knots and control points,
// sorted as the layer keeps no order of its curves.
std::vector<std::vector<double>> membersSplines(VectorLayer* layer)
{
    std::vector<std::vector<double>> out;
    kr::vector<epKernel::Entity*> strokes;
    layer->getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes) {
        auto* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
        epCommonModel::NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
        std::vector<double> numbers;
        if (curve) {
            const krNUX::nuxCompactSpline& s = curve->getSpline();
            for (int i = 0; i < s.getNumKnots(); ++i)
                numbers.push_back(s.knot(i));
            for (int j = 0; j < s.getNumCVs(); ++j)
                numbers.insert(numbers.end(), s.CV(j), s.CV(j) + s.dimh);
        }
        out.push_back(numbers);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A quick hand's scribble of sharp turns, as the pen tool keeps its
// points: the fit of the points opening makes again from its spline is
// another spline. Pressed: its pressure rises and falls along it.
bool addMemberScribble(epKernel::Instance* shown, bool pressed = false)
{
    kr::vector<krLinear::Point2> points;
    kr::vector<float> params, pressures;
    const double drawn[][2] = {
        {64.404, 0.750}, {63.978, 0.774}, {63.551, 0.798}, {63.124, 0.822}, {62.697, 0.845},
        {62.278, 0.908}, {61.875, 1.052}, {61.473, 1.195}, {61.070, 1.339}, {60.667, 1.483},
        {60.289, 1.679}, {59.923, 1.900}, {59.558, 2.121}, {59.192, 2.342}, {58.826, 2.563},
        {58.817, 2.990}, {58.809, 3.418}, {58.801, 3.845}, {59.151, 3.982}, {59.571, 4.061},
        {59.991, 4.141}, {60.411, 4.220}, {60.664, 4.357}, {60.381, 4.677}, {60.098, 4.997},
        {59.814, 5.318}, {59.531, 5.638}, {59.152, 5.801}, {58.738, 5.907}, {58.355, 5.990},
        {58.597, 5.637}, {58.838, 5.284}, {59.079, 4.931}, {59.321, 4.578}, {59.569, 4.230},
        {59.827, 3.890}, {60.086, 3.549}, {60.345, 3.209}, {60.603, 2.868}, {60.436, 2.595},
        {60.085, 2.351}, {59.734, 2.107}, {59.331, 2.191}, {58.922, 2.314}, {58.512, 2.437},
        {58.103, 2.560}, {57.696, 2.690}, {57.297, 2.844}, {56.898, 2.999}, {56.500, 3.153},
        {56.101, 3.308}, {55.704, 3.465}, {55.307, 3.626}, {54.911, 3.786}, {54.514, 3.946},
        {54.118, 4.106}, {53.723, 4.269}, {53.328, 4.433}, {52.933, 4.596}, {52.538, 4.760},
        {52.143, 4.924}, {51.748, 5.089}, {51.354, 5.255}, {50.960, 5.420}};
    for (const auto& d : drawn)
        points.push_back(krLinear::Point2(d[0] * 2.0, d[1] * 2.0 + 20.0));
    for (int i = 0; i < points.size(); ++i) {
        params.push_back(float(i) / float(points.size() - 1));
        pressures.push_back(pressed ? float(0.2 + 0.8 * std::fabs(std::sin(i * 0.3))) : 1.0f);
    }
    return epIllustration::vectorLayerAddPencilStroke(shown, points, params, pressures);
}

// Saves to the path a page of one vector layer holding a scribble (its
// pressure kept when pressed), with a text beside it or straight curves
// among it when asked, evaluated first; the layer's id, splines and pixels
// as saved.
struct SavedScribble {
    uint64_t layerId = 0;
    std::vector<std::vector<double>> splines;
    std::vector<uint32_t> pixels;
};

::testing::AssertionResult saveMemberScribble(const std::string& path, SavedScribble& out, bool pressed,
                                              bool text = false, bool lines = false)
{
    MembersPage p;
    epKernel::Transaction* t = p.start("scribble");
    epKernel::Instance* shown = p.root->createVectorLayer(-1, 1);
    VectorLayer* layer = VectorLayer::getVectorLayer(shown);
    if (text)
        addMemberText(layer);
    if (lines)
        addMemberCurves(layer);
    if (!addMemberScribble(shown, pressed))
        return ::testing::AssertionFailure() << "the scribble was not made";
    p.end(t);
    membersEvaluate(layer);
    out.layerId = layer->getId();
    out.splines = membersSplines(layer);
    out.pixels = membersPixels(layer->getRasterizedImg());
    p.doc->setFilename(dmtest::wide(path));
    p.doc->setNeedSave(true);
    p.doc->setDirtyPersistence(true, true);
    if (!p.doc->save(false, false))
        return ::testing::AssertionFailure() << "the page was not saved";
    return ::testing::AssertionSuccess();
}

}  // namespace

// A curve opened from the file is the curve saved: the file keeps its
// spline, not the points it was fitted to, which opening makes again from
// the spline. Fitted again to those at the first evaluation, it moved and
// drew other pixels (a stroke beside a text, by up to 240 levels).
TEST(ReopenedVectorLayer, ACurveIsNotFittedAgainWhenThePageIsOpened)
{
    RunTimeBrushes brushes;
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/fitted.ils";
    struct Case {
        const char* name;
        bool text;
    } const cases[] = {{"a scribble", false}, {"a scribble beside a text", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedScribble made;
        ASSERT_TRUE(saveMemberScribble(path, made, false, c.text));
        const uint64_t layerId = made.layerId;
        const std::vector<std::vector<double>>& splines = made.splines;
        ASSERT_EQ(splines.size(), 1u);
        ASSERT_GT(splines[0].size(), 20u);
        MembersPage again;
        dmtest::Reopened opened(path);
        ASSERT_NE(opened.illustration, nullptr);
        VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(membersSplines(layer), splines);
        // Evaluated as the program evaluates an opened page.
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        EXPECT_EQ(membersSplines(layer), splines);
        // The curves' operators run again, as the first edit after opening
        // runs them (another layer made active, an undo): on the points
        // made from the spline read they keep it.
        kr::vector<epKernel::Entity*> all;
        layer->getAllEntities(all);
        int runs = 0;
        for (epKernel::Entity* e : all)
            if (dynamic_cast<epCommonModel::KCurveOperator*>(e))
                if (epDC::DCNodeInfo* node = layer->getInfo(e)) {
                    node->setDirty();
                    node->markNextDirty();
                    ++runs;
                }
        ASSERT_EQ(runs, 1);
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        EXPECT_EQ(membersSplines(layer), splines);
    }
}

// A forced run of an opened layer (an export's, which runs every operator
// of the layer again) leaves its curves as the file kept them and its
// pixels as the page opened showed them. The curves' operators fitted
// their splines again to the points made from them on reading, and the
// page's drawing changed by a few levels with every Save As PSD or TIFF
// after an open.
TEST(ReopenedVectorLayer, AForcedRunOfAnOpenedLayerKeepsItsCurvesAndPixels)
{
    RunTimeBrushes brushes;
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/forced.ils";
    // Bent: its vertices are moved once the page is open, before any run
    // of its operator; the curve is then fitted to them.
    struct Case {
        const char* name;
        bool text;
        bool lines;
        bool bent;
    } const cases[] = {{"a scribble", false, false, false},
                       {"a scribble beside a text", true, false, false},
                       {"a scribble among straight curves", false, true, false},
                       {"a scribble bent after opening", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedScribble made;
        ASSERT_TRUE(saveMemberScribble(path, made, true, c.text, c.lines));
        const uint64_t layerId = made.layerId;
        const std::vector<std::vector<double>>& splines = made.splines;
        const std::vector<uint32_t>& saved = made.pixels;
        ASSERT_GT(membersInked(saved), 100);
        MembersPage again;
        dmtest::Reopened opened(path);
        ASSERT_NE(opened.illustration, nullptr);
        VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
        ASSERT_NE(layer, nullptr);
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        ASSERT_EQ(membersSplines(layer), splines);
        ASSERT_EQ(membersDiffering(membersPixels(layer->getRasterizedImg()), saved), 0);
        if (!c.bent) {
            // Forced twice: the second run repeats the first.
            for (int run = 1; run <= 2; ++run) {
                SCOPED_TRACE(run);
                layer->forceImmediateRender(false, true);
                EXPECT_EQ(membersSplines(layer), splines);
                EXPECT_EQ(membersDiffering(membersPixels(layer->getRasterizedImg()), saved), 0);
            }
            continue;
        }
        epCommonModel::Polyline2d* moved = nullptr;
        kr::vector<epKernel::Entity*> strokes;
        layer->getAllVectorStrokes(strokes);
        for (epKernel::Entity* e : strokes) {
            auto* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
            epCommonModel::KCurveOperator* op = stroke ? layer->getKCurveOper(stroke->getNurbsCurve()) : nullptr;
            if (epCommonModel::Polyline2d* tess = op ? op->getTess() : nullptr; tess && tess->getNumVertices() > 20)
                moved = tess;
        }
        ASSERT_NE(moved, nullptr);
        kr::vector<krLinear::Point2> v;
        moved->getVertices(v);
        // Its ends, where its pins are, stay.
        for (int i = 1; i + 1 < v.size(); ++i)
            v[i] = krLinear::Point2(v[i][0], v[i][1] + 8.0 * std::sin(i * 0.2));
        epKernel::Transaction* t = epKernel::startTransaction(again.view.get(), krString::intern_dynamic(u"bend"));
        moved->replaceGeom(v);
        epKernel::endTransaction(again.view.get(), t);
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        EXPECT_NE(membersSplines(layer), splines);
        EXPECT_NE(membersDiffering(membersPixels(layer->getRasterizedImg()), saved), 0);
    }
}

// Clearing the selection's part of an opened curve (a cut, a delete) and
// undoing it gives back the curve the file kept and the pixels the page
// opened with. The pieces were fitted by the next run after the clear's
// step, in no step of its own: undo gave back the curve's points under
// the spline fitted to a piece, and the next run fitted the points again
// to another curve than the one read.
TEST(ReopenedVectorLayer, UndoingAClearInsideTheSelectionGivesBackTheOpenedCurve)
{
    RunTimeBrushes brushes;
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/cleared.ils";
    // The selected columns of the page: the scribble runs from x 102 to 129.
    struct Case {
        const char* name;
        int fromX, toX;
    } const cases[] = {{"across its middle", 112, 118}, {"over one end", 0, 108}};
    SavedScribble made;
    ASSERT_TRUE(saveMemberScribble(path, made, true));
    const uint64_t layerId = made.layerId;
    const std::vector<std::vector<double>>& splines = made.splines;
    const std::vector<uint32_t>& saved = made.pixels;
    ASSERT_GT(membersInked(saved), 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MembersPage again;
        dmtest::Reopened opened(path);
        ASSERT_NE(opened.illustration, nullptr);
        VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
        ASSERT_NE(layer, nullptr);
        membersEvaluate(layer);
        ASSERT_EQ(membersSplines(layer), splines);
        epIllustration::MaskImage* mask = opened.illustration->getRootLayerGroup()->getMask();
        ASSERT_NE(mask, nullptr);
        epKernel::Transaction* t =
            epKernel::startTransaction(again.view.get(), krString::intern_dynamic(u"select"));
        vctest::selectCanvasRect(mask, c.fromX, 0, c.toX, 160);
        epKernel::endTransaction(again.view.get(), t);
        t = epKernel::startTransaction(again.view.get(), krString::intern_dynamic(u"clear"));
        EXPECT_TRUE(layer->clear(kr::TempReference<ilWQMImage>(new ilSmartImage(NullMaskPixel))));
        epKernel::endTransaction(again.view.get(), t);
        // Drawn after the step, as the window draws.
        membersEvaluate(layer);
        const std::vector<std::vector<double>> pieces = membersSplines(layer);
        ASSERT_NE(pieces, splines);
        ASSERT_TRUE(epKernel::undoTransaction(again.view.get(), nullptr));
        membersEvaluate(layer);
        EXPECT_EQ(membersSplines(layer), splines);
        EXPECT_EQ(membersDiffering(membersPixels(layer->getRasterizedImg()), saved), 0);
        // Redone, the pieces come back as they were fitted.
        ASSERT_TRUE(epKernel::redoTransaction(again.view.get(), nullptr));
        membersEvaluate(layer);
        EXPECT_EQ(membersSplines(layer), pieces);
    }
}
