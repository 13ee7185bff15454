#include "SessionTools.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Viewport.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "AddIns/Illustration/Manipulators/WarpManip.h"
#include "AddIns/Illustration/SelectionManipulators/TextManipulator.h"
#include "AddIns/Illustration/Tools/TextToolViews.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "Widgets/QtMultilineTextEdit.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "CurveSessions.h"
#include "EffectPreview.h"
#include "HostKernel.h"
#include "LayerPen.h"
#include "SelectionSessions.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "inputkinds/InputEvents.h"

namespace krHost {

using epIllustration::Illustration;

SessionTool::~SessionTool() = default;

void evaluateLayers(Illustration* document)
{
    if (!document)
        return;
    // Every group of the document, the layers' and the curve model's.
    kr::vector<epKernel::Entity*> members;
    document->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
            group->evaluate(group->getEvaluationContext(nullptr, nullptr));
    // The layers' chains evaluated over the page (a save records what they
    // hold); no picture is made here: the view draws it from the layers'
    // damage, only where the step changed it.
    if (epIllustration::RootLayerGroup* root = document->getRootLayerGroup())
        root->evaluateAtFullResolution();
}

bool SessionTool::undo(bool redo)
{
    epKernel::OperationContext* tool = context();
    return tool && (redo ? tool->redo() : tool->undo());
}

bool SessionTool::edit(const std::string& name, const std::vector<std::string>&, StepLog&, std::string& why)
{
    why = "the running tool has no edit \"" + name + "\"";
    return false;
}

namespace {

std::string nameOf(const epKernel::OperationContext& c) { return hostNarrow(krString::IString(c.getOperationName())); }

// A tool of the page in the driver's view, its handles under the host's
// root manipulator.
class PageSession : public SessionTool {
protected:
    PageSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host)
    {
    }
    enum Kind { ePaint, eVector };
    // The active layer when it is of the kind and the tools may change it.
    epIllustration::LayerGroupItem* editableActive(Kind kind, std::string& why) const
    {
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
        epIllustration::LayerGroupItem* item = active ? epIllustration::LayerGroupItem::getLayerGroupItem(active) : nullptr;
        const bool right = kind == ePaint ? epIllustration::PaintLayer::getPaintLayer(active) != nullptr
                                          : epIllustration::VectorLayer::getVectorLayer(active) != nullptr;
        if (!item || !right) {
            why = kind == ePaint ? "the active layer is no paint layer" : "the active layer is no vector layer";
            return nullptr;
        }
        if (item->isLockedInHierarchy(false) || !item->isVisibleInHierarchy(false)) {
            why = "the active layer is locked or hidden";
            return nullptr;
        }
        return item;
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
};

bool sessionEmpty(const ilTile& t) { return t.nx <= 0 || t.ny <= 0; }

// The canvas's part the view shows, whole pixels around it, rows from the
// bottom as the layers' own.
ilTile sessionShownTile(const SessionHost& host)
{
    const krLinear::Point2 o = host.shownOrigin();
    const double x0 = std::floor(o[0]), y0 = std::floor(o[1]);
    const double x1 = std::ceil(o[0] + host.shownWidth()), y1 = std::ceil(o[1] + host.shownHeight());
    const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
    return ilTile(clamp(x0), clamp(y0), 0, clamp(x1 - x0), clamp(y1 - y0), 1);
}

// Whole 128-pixel pages around t (the triangles fill each page as a whole
// drawing does), at most some 2^19 pixels of it (a few milliseconds of
// warping and compositing) from its first rows unless whole.
ilTile sessionPiece(const ilTile& t, bool whole)
{
    constexpr int kPage = 128;
    constexpr int64_t kPixels = int64_t(1) << 19;
    const auto down = [](int v) { return v >= 0 ? v / kPage * kPage : -((-v + kPage - 1) / kPage * kPage); };
    const int x0 = down(t.x), y0 = down(t.y);
    const int x1 = down(t.x + t.nx + kPage - 1), y1 = down(t.y + t.ny + kPage - 1);
    int rows = y1 - y0;
    if (!whole)
        rows = std::min<int>(
            rows, static_cast<int>(std::max<int64_t>(kPage, kPixels / std::max(1, x1 - x0) / kPage * kPage)));
    return ilTile(x0, y0, 0, x1 - x0, rows, 1);
}

// Of the owed areas, the next to draw: within the view first.
ilTile sessionNextOwed(const std::vector<ilTile>& owed, const ilTile& view)
{
    for (const ilTile& t : owed)
        if (const ilTile in = ilTileIntersection(t, view); !sessionEmpty(in))
            return in;
    return owed.empty() ? ilTile(0, 0, 0, 0, 0, 1) : owed.front();
}

// The pixels the boxes cover together, each counted once.
int64_t sessionUnionArea(const std::vector<ilTile>& boxes)
{
    std::vector<int64_t> xs, ys;
    for (const ilTile& t : boxes)
        if (!sessionEmpty(t)) {
            xs.insert(xs.end(), {int64_t(t.x), int64_t(t.x) + t.nx});
            ys.insert(ys.end(), {int64_t(t.y), int64_t(t.y) + t.ny});
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    int64_t area = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j)
            for (const ilTile& t : boxes)
                if (!sessionEmpty(t) && xs[i] >= t.x && xs[i] < int64_t(t.x) + t.nx && ys[j] >= t.y &&
                    ys[j] < int64_t(t.y) + t.ny) {
                    area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
                    break;
                }
    return area;
}

bool sessionOwedIn(const std::vector<ilTile>& owed, const ilTile& view)
{
    for (const ilTile& t : owed)
        if (!sessionEmpty(ilTileIntersection(t, view)))
            return true;
    return false;
}

// The transform tool over the selected layers: the warp manipulator's
// handles move, turn, scale and distort them, a drag off the handles moves
// them, and the end bakes what the handles showed into the layers.
class TransformSession : public PageSession {
public:
    TransformSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : PageSession(document, view, host)
    {
    }
    ~TransformSession() override
    {
        if (m_tool && m_tool->isActive()) {
            std::string ignored;
            StepLog log;
            finish(true, log, ignored);
        }
    }
    bool begin(StepLog& log, std::string& why) override
    {
        if (!epIllustration::TransformWarpContext::canTransform(m_document)) {
            why = "no editable layer is selected";
            return false;
        }
        m_tool = epIllustration::TransformWarpContext::create(nullptr);
        log.step("create " + nameOf(*m_tool));
        m_tool->initialize(m_view, m_document->getRootLayerGroup(), true);
        if (!m_tool->start(m_view)) {
            why = "the transform tool did not start";
            m_tool = nullptr;
            return false;
        }
        log.step("start");
        m_manip = kr::Reference<epIllustration::TransformWarpManip>(new epIllustration::TransformWarpManip());
        m_manip->setContext(m_tool.get());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_manip.get()));
        m_manip->start(m_view);
        refresh();
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return m_manip.get(); }
    bool mouse(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::Point2&, StepLog& log,
               std::string&) override
    {
        m_manip->nonManipEvent(call, event);
        if (event.isButtonRelease())
            log.step("drag");
        return true;
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        unhold();
        if (name == "warp-mode") {
            // The mode square cycles 0 (scale), 1 (distort), 2 (bend).
            if (args.size() != 1 || (args[0] != "0" && args[0] != "1" && args[0] != "2")) {
                why = "warp-mode 0, 1 or 2";
                return false;
            }
            m_tool->setTransformMode(args[0][0] - '0');
            log.step("warp-mode");
            return true;
        }
        return SessionTool::edit(name, args, log, why);
    }
    // A drag shows at once what the view shows of it: below zoom one half
    // at the level the host holds it at (the view's, or coarser where what
    // it moves in view is large), else the part in view at full
    // resolution; the rest at full resolution is the page's refinement's
    // (the warp keeps what it owes, and the canvas draws it by pieces from
    // its idle time); an edit, an undo or the end draws all of it first.
    void refresh() override
    {
        // A refresh without a mouse event (the view moved, the page's
        // panels followed a step) shows the view again.
        const bool mouse = m_host.refreshingMouse();
        epIllustration::TransformWarpOperator* op = mouse ? holdable() : held();
        if (!op) {
            evaluateGroupsOnly();
            return;
        }
        op->holdFullResolution(true);
        evaluateGroupsOnly();
        // The view as it was shown last, with nothing moved since: shown.
        const ilTile view = sessionShownTile(m_host);
        if (!mouse && m_shownZoom == m_host.zoom() && m_shownView == view)
            return;
        m_shownZoom = m_host.zoom();
        m_shownView = view;
        showView(op);
    }
    bool undo(bool redo) override
    {
        unhold();
        return SessionTool::undo(redo);
    }
    // Behind too while the level a press would hold the layer at is not
    // made: once the page's refinement is done, the window makes it a few
    // rows at a time between events, so that the press waits for none of
    // it.
    bool behind() const override
    {
        PressLevel press;
        const epIllustration::PageLevels* levels = epIllustration::PageLevels::of(m_document);
        if (!levels || refining() || !pressLevel(press))
            return false;
        for (const PressLevel::Of& of : press.images) {
            const ReducedLevels* kept = levels->keptOf(of.image);
            if (!(kept && kept->keeps(press.level)))
                return true;
        }
        return false;
    }
    bool catchUp() override
    {
        PressLevel press;
        epIllustration::PageLevels* levels = epIllustration::PageLevels::of(m_document);
        if (!levels || refining() || !pressLevel(press))
            return false;
        // One piece a call: the layer's pixels first, then its output.
        for (const PressLevel::Of& of : press.images)
            if (!levels->prepare(of.image, *of.smart, press.level, kPressLevelRows))
                return true;
        return false;
    }
    bool finish(bool abort, StepLog& log, std::string&) override
    {
        if (!m_tool)
            return true;
        unhold();
        if (m_everReduced)
            m_host.showReduced(nullptr, -1, nullptr);
        m_everReduced = false;
        if (m_manip) {
            m_manip->end(m_view);
            m_host.curves().rootManipulator().removeChild(m_manip.get());
            m_manip = nullptr;
        }
        refresh();
        m_tool->end(abort, true, false);
        log.step(abort ? "abort" : "end");
        m_tool = nullptr;
        refresh();
        return true;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }
    epIllustration::TransformWarpContext* warp() const { return m_tool.get(); }

private:
    // The handles' moves show through the canvas's own view of the layers:
    // a motion evaluates them, without a picture of the whole page.
    void evaluateGroupsOnly()
    {
        kr::vector<epKernel::Entity*> members;
        m_document->getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
                group->evaluate(group->getEvaluationContext(nullptr, nullptr));
    }
    // The one layer the tool moves when its drag may be shown so: a paint
    // layer whose operator can hold its full resolution.
    epIllustration::TransformWarpOperator* holdable() const
    {
        if (!m_tool || m_tool->getLayers().size() != 1)
            return nullptr;
        epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(m_tool->getLayers()[0]);
        epIllustration::TransformWarpOperator* op = paint ? epIllustration::transformWarpOperatorOf(paint) : nullptr;
        return op && (op->isHoldingFullResolution() || op->canHoldFullResolution()) ? op : nullptr;
    }
    epIllustration::TransformWarpOperator* held() const
    {
        epIllustration::TransformWarpOperator* op = holdable();
        return op && op->isHoldingFullResolution() ? op : nullptr;
    }
    // The layer a press would hold, and the level it would be held at now
    // (the footprint of the layer as it lies): false where none.
    struct PressLevel {
        int level = 0;
        // The layer's pixels and its output, as the held frame reads them.
        struct Of {
            epIllustration::Image* image = nullptr;
            kr::TempReference<ilWQMImage> pixels;
            ilSmartImage* smart = nullptr;
        };
        std::vector<Of> images;
    };
    // Rows of level pages made ahead at a time: a few milliseconds each.
    static constexpr int kPressLevelRows = 1;
    bool pressLevel(PressLevel& press) const
    {
        epIllustration::TransformWarpOperator* op = holdable();
        if (!op || m_host.buttonDown() || !m_host.showsReduced())
            return false;
        press.level = m_host.reducedLevel({op->getBoundTiles().getUnionTile()}, m_document);
        if (press.level < 1)
            return false;
        epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(m_tool->getLayers()[0]);
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(m_tool->getLayers()[0]);
        std::vector<epIllustration::Image*> images = {paint ? paint->getPaintImg() : nullptr,
                                                      item ? item->getOutputImage() : nullptr};
        // The page composed at the level reads every layer's output there.
        if (epIllustration::PageView::levelRoad())
            shownOutputs(m_document->getRootLayerGroup(), item, images);
        for (epIllustration::Image* image : images) {
            PressLevel::Of of;
            of.image = image;
            of.pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
            of.smart = of.pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(of.pixels.get());
            bool seen = false;
            for (const PressLevel::Of& before : press.images)
                seen = seen || before.image == image;
            // What cannot be reduced is not waited for.
            if (of.smart && !seen && ReducedLevels::reducible(*of.smart))
                press.images.push_back(std::move(of));
        }
        return !press.images.empty();
    }
    // The outputs of the layers shown within the folder, but the one moved.
    static void shownOutputs(epIllustration::LayerGroup* folder, const epIllustration::LayerGroupItem* moved,
                             std::vector<epIllustration::Image*>& out)
    {
        for (epKernel::Instance* child : folder ? folder->getChildren(false, false) : kr::vector<epKernel::Instance*>()) {
            epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(child);
            if (!item || item == moved || !item->getVisibility())
                continue;
            if (epIllustration::LayerGroup* inner = epIllustration::LayerGroup::getAsLayerGroup(item))
                shownOutputs(inner, moved, out);
            else
                out.push_back(item->getOutputImage());
        }
    }
    // The page's refinement still owes: the exact page comes before the
    // levels a next press would read.
    bool refining() const
    {
        const epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(m_document);
        return refinement && refinement->owes();
    }
    // The hold ends: what the warp still owes is drawn whole at the next
    // evaluation, and the small picture goes.
    void unhold()
    {
        dropReduced();
        m_lay = ilTile(0, 0, 0, 0, 0, 1);
        m_heldLevel = nullptr;
        m_heldLevelAt = 0;
        m_heldLevelOf = nullptr;
        if (epIllustration::TransformWarpOperator* op = held()) {
            op->holdFullResolution(false);
            evaluateGroupsOnly();
        }
    }
    void dropReduced()
    {
        if (m_reduced)
            m_host.showReduced(nullptr, 0, nullptr);
        m_reduced = false;
    }
    // What the view shows of the drag now: small where the window draws
    // so, else its part at full resolution.
    void showView(epIllustration::TransformWarpOperator* op)
    {
        // What the motion changes: where the layer lay and where it lies.
        const ilTile lies = op->getBoundTiles().getUnionTile();
        const int level = m_host.reducedLevel({m_lay, lies}, m_document);
        m_lay = lies;
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(m_tool->getLayers()[0]);
        epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(m_tool->getLayers()[0]);
        epIllustration::Image* input = paint ? paint->getPaintImg() : nullptr;
        kr::TempReference<ilWQMImage> pixels = input ? input->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        const ilTile view = sessionShownTile(m_host);
        // The layer's level as the page keeps it (made when first shown
        // there, kept up from each change since, made ahead of the press
        // between events): the page runs the layer's own chain on its
        // pixels moved (its opacity, its effects) or says it cannot. The
        // layer's pixels stay as they are while it is held: the level is
        // asked of the page once a hold, not brought up every motion.
        epIllustration::PageLevels* levels = epIllustration::PageLevels::of(m_document);
        if (level < 1 || !m_host.showsReduced() || !item || !smart || !levels) {
            m_heldLevel = nullptr;
            m_heldLevelAt = 0;
        } else if (m_heldLevelAt != level || m_heldLevelOf != smart) {
            m_heldLevel = levels->level(input, *smart, level);
            m_heldLevelAt = m_heldLevel.isNull() ? 0 : level;
            m_heldLevelOf = smart;
        }
        ilSmartImage* reduced = m_heldLevel.get();
        if (reduced) {
            kr::TempReference<ilSmartImage> out(new ilSmartImage(NullPixel));
            const ilTile area = ReducedLevels::reducedArea(view, level);
            const bool magnified = level > ReducedLevels::heldLevelFor(m_host.zoom(), 0, level);
            // Not moved yet (a press): the layer's level itself, which a
            // resampling would soften at its edges.
            double map[6];
            const bool still = m_tool->getWarpEngine() && m_tool->getWarpEngine()->getAffineMap(map) &&
                               map[0] == 1 && map[1] == 0 && map[2] == 0 && map[3] == 1 && map[4] == 0 &&
                               map[5] == 0;
            if ((still || op->renderLevel(reduced, level, area, out.get(), magnified)) &&
                m_host.showReduced(item, level, still ? reduced : out.get())) {
                m_reduced = m_everReduced = true;
                return;
            }
        }
        dropReduced();
        // The part in view at full resolution now, through the page's
        // refinement as one piece.
        if (!op->owedTiles().empty() && !sessionEmpty(view))
            if (epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(m_document))
                refinement->evaluate(sessionPiece(view, true), nullptr);
    }

    kr::Reference<epIllustration::TransformWarpContext> m_tool;
    kr::Reference<epIllustration::TransformWarpManip> m_manip;
    // The layer's level the hold reads (at m_heldLevelAt, of those pixels).
    kr::TempReference<ilSmartImage> m_heldLevel;
    int m_heldLevelAt = 0;
    const ilSmartImage* m_heldLevelOf = nullptr;
    bool m_reduced = false;
    bool m_everReduced = false;
    double m_shownZoom = 0.0;
    ilTile m_shownView{0, 0, 0, 0, 0, 1};
    // Where the layer lay at the last frame shown held.
    ilTile m_lay{0, 0, 0, 0, 0, 1};
};


// The fill tool on the active paint layer: a press off the handles starts
// a fill at its point (a solid one is applied at the release), a drag sets
// a gradient's start and end; a gradient's colour bar then takes presses on
// it (a chip added and slid), and the next fill or the end applies it.
class FillSession : public PageSession {
public:
    FillSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : PageSession(document, view, host)
    {
    }
    ~FillSession() override
    {
        StepLog log;
        std::string ignored;
        close(true, log, ignored);
    }
    bool begin(StepLog&, std::string& why) override
    {
        if (!layer(why))
            return false;
        m_holder = kr::Reference<epCommonModel::Manipulator>(new epCommonModel::Manipulator());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_holder.get()));
        m_holder->start(m_view);
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return m_bar.get(); }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (event.isButtonPress()) {
            if (!close(false, log, why))
                return false;
            epIllustration::LayerGroupItem* item = layer(why);
            if (!item)
                return false;
            m_tool = epIllustration::FillWarpToolContext::create(nullptr);
            m_fillDrawn = false;
            log.step("create " + nameOf(*m_tool));
            m_tool->initialize(item);
            epIllustration::FillToolContext* fill = m_tool->getFillContext();
            fill->setFloodFillType(m_mode);
            fill->setTolerance(m_tolerance);
            if (m_mode == epIllustration::FillInfo::eFillSolid)
                fill->resetColorSequence();
            // A stop no edit set takes the brush's colour as it is now; a
            // gradient runs from it to white, as paper is (the fill replaces
            // the pixels it covers: a clear end would cut a hole).
            const epIllustration::Brushes* brushes = epIllustration::Brushes::get();
            for (size_t i = 0; i < m_colours.size(); ++i) {
                PaintColor c = m_colours[i].colour;
                if (!m_colours[i].set) {
                    if (!brushes)
                        continue;
                    c = i == 0 ? brushes->getColor() : PaintColor(1.0f, 1.0f, 1.0f, 1.0f);
                }
                fill->changeColor(static_cast<int>(i), c);
            }
            // The layer's pixels as the page has taken them: the tool's
            // start asks its chain to read them again, which they need not.
            epIllustration::PaintLayer* paint = dynamic_cast<epIllustration::PaintLayer*>(item);
            epIllustration::Image* pixels = paint ? paint->getPaintImg() : nullptr;
            m_takenAtStart = pixels && !pixels->isDamaged();
            if (!m_tool->start(m_view)) {
                m_tool = nullptr;
                why = "the fill tool did not start";
                return false;
            }
            log.step("start");
            m_tool->setAnchorPoint(canvas, false);
            m_tool->setEnable(true);
            m_press = canvas;
            return true;
        }
        if (!m_tool)
            return true;
        if (m_mode == epIllustration::FillInfo::eFillSolid) {
            if (event.isButtonRelease())
                return close(false, log, why);
            return true;
        }
        // The gradient runs from the press to the pointer, shown at each
        // motion; at the release its bar shows.
        if (!event.isButtonRelease() && canvas[0] == m_press[0] && canvas[1] == m_press[1])
            return true;
        epIllustration::FillToolContext* fill = m_tool->getFillContext();
        fill->setStartPoint(m_press);
        fill->setEndPoint(canvas);
        m_tool->resetCornersBasedOnStartEndPoints();
        if (!event.isButtonRelease())
            return true;
        m_bar = kr::Reference<epIllustration::ColorBarManipulator>(new epIllustration::ColorBarManipulator());
        m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(m_bar.get()));
        m_bar->setContext(m_tool.get());
        m_bar->start(m_view);
        log.step("gradient");
        return true;
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        letGo();
        if (name == "fill-mode") {
            if (!parseFillMode(args, m_mode, why))
                return false;
            log.step("fill-mode");
            return true;
        }
        if (name == "tolerance") {
            // How far a pixel's channels may lie from the seed's, 0 to 255.
            if (!parseFillTolerance(args, m_tolerance, why))
                return false;
            log.step("tolerance");
            return true;
        }
        if (name == "colour") {
            // colour <stop> r g b a, from 0 to 1: the fills made next.
            double v[5];
            bool ok = args.size() == 5;
            for (size_t i = 0; ok && i < 5; ++i) {
                char* end = nullptr;
                v[i] = std::strtod(args[i].c_str(), &end);
                ok = end && !*end && v[i] >= 0 && v[i] <= 1 && (i > 0 || (v[0] == 0 || v[0] == 1));
            }
            if (!ok) {
                why = "colour 0|1 r g b a, each from 0 to 1";
                return false;
            }
            Colour& c = m_colours[static_cast<size_t>(v[0])];
            c.set = true;
            c.colour = PaintColor(static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3]),
                                  static_cast<float>(v[4]));
            log.step("colour");
            return true;
        }
        return SessionTool::edit(name, args, log, why);
    }
    // A drag of a gradient's handles seen zoomed out (below one half)
    // shows at once at the level the host holds it at over the part in
    // view; the full resolution is catchUp's once the button is up, and an
    // edit, an undo, the next fill or the end draws all of it first.
    void refresh() override
    {
        const bool mouse = m_host.refreshingMouse();
        epIllustration::FillWarpOperator* op = mouse ? holdable() : held();
        // A gradient's press lays no pixel until its drag sets its ends:
        // nothing to flood or draw yet, and held, the page's own redraw
        // floods nothing either.
        if (op && mouse && !m_fillDrawn && !op->hasGradientSides()) {
            drawLayerHeld(op);
            return;
        }
        if (op) {
            const ilTile view = sessionShownTile(m_host);
            if (!mouse && m_shownZoom == m_host.zoom() && m_shownView == view)
                return;
            m_shownZoom = m_host.zoom();
            m_shownView = view;
            if (showSmall(op) || showView(op, view))
                return;
        }
        letGo();
        evaluateLayers(m_document);
        render();
    }
    bool undo(bool redo) override
    {
        letGo();
        return SessionTool::undo(redo);
    }
    bool behind() const override
    {
        epIllustration::FillWarpOperator* op = held();
        return op && !m_host.buttonDown() && !op->owedTiles().empty();
    }
    bool catchUp() override
    {
        epIllustration::FillWarpOperator* op = held();
        if (!op || m_host.buttonDown())
            return false;
        if (!m_fillDrawn) {
            // Never drawn whole: the page takes all of it at once.
            letGo();
            evaluateLayers(m_document);
            render();
            return false;
        }
        const ilTile view = sessionShownTile(m_host);
        const ilTile next = sessionNextOwed(op->owedTiles(), view);
        if (!sessionEmpty(next)) {
            op->setFullResolutionPiece(sessionPiece(next, false));
            op->evaluate(nullptr);
            op->setFullResolutionPiece(ilTile(0, 0, 0, 0, 0, 1));
        }
        if (m_reduced && !sessionOwedIn(op->owedTiles(), view))
            dropReduced();
        if (!op->owedTiles().empty())
            return true;
        letGo();
        return false;
    }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        const bool done = close(abort, log, why);
        if (m_everReduced)
            m_host.showReduced(nullptr, -1, nullptr);
        m_everReduced = false;
        if (m_holder) {
            m_holder->end(m_view);
            m_host.curves().rootManipulator().removeChild(m_holder.get());
            m_holder = nullptr;
        }
        evaluateLayers(m_document);
        return done;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }
    epIllustration::FillWarpToolContext* fillTool() const { return m_tool.get(); }
    epIllustration::ColorBarManipulator* bar() const { return m_bar.get(); }

private:
    struct Colour {
        bool set = false;
        PaintColor colour;
    };

    epIllustration::LayerGroupItem* layer(std::string& why) const { return editableActive(ePaint, why); }
    // The running gradient's operator when its drags may be shown small,
    // its first one too.
    epIllustration::FillWarpOperator* holdable() const
    {
        epIllustration::FillWarpOperator* op = m_tool ? m_tool->getOperator() : nullptr;
        return op && (op->isHoldingFullResolution() || op->canHoldFullResolution()) ? op : nullptr;
    }
    epIllustration::FillWarpOperator* held() const
    {
        epIllustration::FillWarpOperator* op = m_tool ? m_tool->getOperator() : nullptr;
        return op && op->isHoldingFullResolution() ? op : nullptr;
    }
    void dropReduced()
    {
        if (m_reduced)
            m_host.showReduced(nullptr, 0, nullptr);
        m_reduced = false;
    }
    // What is owed drawn at full resolution, as a whole drawing draws it.
    void letGo()
    {
        dropReduced();
        m_shownZoom = 0.0;
        m_heldLevel = nullptr;
        m_heldLevelAt = 0;
        m_heldLevelOf = nullptr;
        if (epIllustration::FillWarpOperator* op = held()) {
            op->holdFullResolution(false);
            op->evaluate(nullptr);
            m_renderedBound = m_tool->getFillBound();
        }
    }
    // The fill at the held level over the part in view, shown in the
    // window; false where it cannot be (none: full resolution).
    bool showSmall(epIllustration::FillWarpOperator* op)
    {
        // The fill's region as it is and as the page shows it.
        const int level = m_host.reducedLevel({m_tool->getFillBound(), m_renderedBound}, m_document);
        std::string why;
        epIllustration::LayerGroupItem* item = layer(why);
        epIllustration::PaintLayer* paint = item ? dynamic_cast<epIllustration::PaintLayer*>(item) : nullptr;
        epIllustration::Image* input = paint ? paint->getPaintImg() : nullptr;
        kr::TempReference<ilWQMImage> pixels = input ? input->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        // The page runs the layer's own chain (its opacity, its mode, its
        // effects) on what the fill leaves at the level, or says it cannot.
        if (level < 1 || !m_host.showsReduced() || !item || !smart)
            return false;
        op->holdFullResolution(true);
        evaluateLayers(m_document);
        // The grid brought up to the handles; nothing drawn while held.
        op->evaluate(nullptr);
        // The layer's pixels stay as they are while the fill is held: its
        // level is asked of the page once a hold, not brought up every motion.
        if (m_heldLevelAt != level || m_heldLevelOf != smart) {
            epIllustration::PageLevels* levels = epIllustration::PageLevels::of(m_document);
            m_heldLevel = levels ? levels->level(input, *smart, level) : nullptr;
            m_heldLevelAt = m_heldLevel.isNull() ? 0 : level;
            m_heldLevelOf = smart;
        }
        ilSmartImage* reduced = m_heldLevel.get();
        if (!reduced)
            return false;
        kr::TempReference<ilSmartImage> out(new ilSmartImage(NullPixel));
        const ilTile area = ReducedLevels::reducedArea(sessionShownTile(m_host), level);
        if (!op->renderLevel(reduced, level, area, out.get()) || !m_host.showReduced(item, level, out.get()))
            return false;
        m_reduced = m_everReduced = true;
        return true;
    }
    // Held at the canvas's own level (zoomed in from one half): the part
    // of the fill in view drawn at full resolution, the rest owed to
    // catchUp; false where the fill was never drawn over the page.
    bool showView(epIllustration::FillWarpOperator* op, const ilTile& view)
    {
        if (!m_fillDrawn || sessionEmpty(view) || m_host.reducedLevel({m_tool->getFillBound(), m_renderedBound},
                                                                       m_document) >= 1)
            return false;
        dropReduced();
        // Drawn at full resolution: a level asked before may be of pixels gone.
        m_heldLevel = nullptr;
        m_heldLevelAt = 0;
        op->holdFullResolution(true);
        // The change owed, then its part in view drawn.
        evaluateLayers(m_document);
        op->evaluate(nullptr);
        op->setFullResolutionPiece(sessionPiece(view, true));
        op->evaluate(nullptr);
        op->setFullResolutionPiece(ilTile(0, 0, 0, 0, 0, 1));
        return true;
    }
    // Before a gradient has ends, the layer as it is through the fill's
    // image over the page, held: no region floods until there is a
    // gradient to show in it.
    void drawLayerHeld(epIllustration::FillWarpOperator* op)
    {
        epIllustration::Canvas* canvas = m_document->getRootLayerGroup()->getCanvas();
        if (!canvas || !m_tool->getFilledImage())
            return;
        op->holdFullResolution(true);
        if (op->showInputAsIs()) {
            // The output shares the layer's pages, which the page shows
            // already: the start's asking to read them again is dropped.
            if (m_takenAtStart)
                m_tool->getFilledImage()->resetDamageTile();
        } else {
            // The output not shared: the page drawn through it once.
            const ilTile page(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
            ilTileManager damage;
            damage.appendTile(page);
            m_tool->getFilledImage()->addDamageTile(damage, damage);
            op->evaluate(nullptr);
            op->setFullResolutionPiece(page);
            op->evaluate(nullptr);
            op->setFullResolutionPiece(ilTile(0, 0, 0, 0, 0, 1));
        }
        m_fillDrawn = true;
        m_renderedBound = ilTile(0, 0, 0, 0, 0, 1);
    }
    // The fill drawn into its image, as the canvas's redraw asks: the whole
    // page the first time a fill is drawn, then only where the fill lies and
    // lay (a drag of its handles moves no pixel beyond them), so that the
    // canvas redraws and composites that much and not the page.
    void render()
    {
        epIllustration::Canvas* canvas = m_document->getRootLayerGroup()->getCanvas();
        if (!m_tool || !m_tool->getFilledImage() || !m_tool->getOperator() || !canvas)
            return;
        const ilTile page(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
        const ilTile bound = m_tool->getFillBound();
        ilTileManager damage;
        if (!m_fillDrawn) {
            damage.appendTile(page);
        } else {
            for (const ilTile& t : {bound, m_renderedBound})
                if (t.nx > 0 && t.ny > 0)
                    damage.appendTile(t);
        }
        m_fillDrawn = true;
        m_renderedBound = bound;
        if (!damage.isEmpty())
            m_tool->getFilledImage()->addDamageTile(damage, damage);
        m_tool->getOperator()->evaluate(nullptr);
    }
    // The running fill applied (or dropped) and ended.
    bool close(bool abort, StepLog& log, std::string& why)
    {
        if (!m_tool)
            return true;
        letGo();
        if (m_bar) {
            m_bar->end(m_view);
            if (m_holder)
                m_holder->removeChild(m_bar.get());
            m_bar = nullptr;
        }
        bool done = true;
        if (!abort) {
            evaluateLayers(m_document);
            render();
            done = m_tool->apply(m_tool->getOperationName()) == 1;
            log.step("apply");
            if (!done)
                why = "the fill was not applied";
        }
        m_tool->end(abort || !done, true, false);
        log.step(abort ? "abort" : "end");
        m_tool = nullptr;
        m_fillDrawn = false;
        return done;
    }

    kr::Reference<epIllustration::FillWarpToolContext> m_tool;
    // Whether the running fill was drawn once over the page, and where it
    // lay when last drawn.
    bool m_fillDrawn = false;
    ilTile m_renderedBound{0, 0, 0, 0, 0, 1};
    // Whether the layer's pixels held no damage the page had not taken
    // when the running fill started.
    bool m_takenAtStart = false;
    kr::Reference<epCommonModel::Manipulator> m_holder;
    kr::Reference<epIllustration::ColorBarManipulator> m_bar;
    epIllustration::FillInfo::EGradientMode m_mode = epIllustration::FillInfo::eFillSolid;
    std::array<Colour, 2> m_colours;
    double m_tolerance = 10.0;
    krLinear::Point2 m_press{0.0, 0.0};
    bool m_reduced = false;
    bool m_everReduced = false;
    double m_shownZoom = 0.0;
    // The layer's level the hold reads (at m_heldLevelAt, of those pixels).
    kr::TempReference<ilSmartImage> m_heldLevel;
    int m_heldLevelAt = 0;
    const ilSmartImage* m_heldLevelOf = nullptr;
    ilTile m_shownView{0, 0, 0, 0, 0, 1};
};


// The text tool's canvas for its input window: the program's canvas
// widget where there is one (its rows counted from the top), an unshown
// widget of the pane's size headless; the map is the handles' view's.
class DriverTextPane : public epIllustration::TextCanvasPane {
public:
    DriverTextPane(SessionHost& host, int width, int height) : m_host(host)
    {
        if (!host.canvas())
            m_own = std::make_unique<QWidget>();
        if (m_own)
            m_own->resize(width, height);
    }
    QWidget* widget() override { return m_own ? m_own.get() : m_host.canvas(); }
    krLinear::Point2 toPane(const krLinear::Point& canvas) const override
    {
        const krLinear::Point2 p = m_host.paneOf(krLinear::Point2(canvas[0], canvas[1]));
        return m_own ? p : krLinear::Point2(p[0], m_host.canvas()->height() - p[1]);
    }
    krLinear::Point toCanvas(const krLinear::Point2& pane) const override
    {
        const krLinear::Point2 c = m_host.canvasOf(
            m_own ? pane : krLinear::Point2(pane[0], m_host.canvas()->height() - pane[1]));
        return krLinear::Point(c[0], c[1], 0.0);
    }
    // The caret and the check mark are drawn with the other handles.
    void addUpdate() override
    {
        if (!m_own)
            m_host.typed();
    }

private:
    SessionHost& m_host;
    std::unique_ptr<QWidget> m_own;
};

// Key releases the input window's editor leaves go no further: the canvas
// takes the keyboard back at a release that reaches it, and the next key
// typed would miss the text.
class TextInputReleaseHold : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::KeyRelease; }
};
// The text tool on the active vector layer: a press on empty canvas makes
// a text there and opens its input session; keys type into it; "commit"
// is the check mark (the transform handles then show), whose rotate and
// font handles take presses on them.
class TextSession : public PageSession {
public:
    TextSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : PageSession(document, view, host)
    {
    }
    ~TextSession() override
    {
        StepLog log;
        std::string ignored;
        finish(true, log, ignored);
    }
    bool begin(StepLog& log, std::string& why) override
    {
        // Texts live on vector layers: on a paint layer the tool makes one
        // right above it and writes there.
        std::string notPaint;
        if (!editableActive(eVector, why) && (!editableActive(ePaint, notPaint) || !makeVectorLayer(log)))
            return false;
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(root->getActiveLayer());
        if (!QApplication::instance()) {
            // The input window is a widget: a headless run has the offscreen platform.
            static int argc = 1;
            static char name[] = "tooldriver";
            static char* argv[] = {name, nullptr};
            static QApplication* app = new QApplication(argc, argv);
            (void)app;
        }
        epIllustration::Canvas* canvas = root->getCanvas();
        const krLinear::Point2 corner = m_host.paneOf(krLinear::Point2(canvas->getSizeX(), canvas->getSizeY()));
        m_pane = std::make_unique<DriverTextPane>(m_host, std::max(1, int(std::ceil(corner[0]))),
                                                  std::max(1, int(std::ceil(corner[1]))));
        m_tool = epIllustration::VectorTextContext::create(layer, nullptr);
        log.step("create " + nameOf(*m_tool));
        if (m_made)
            m_made->setName(m_tool->getOperationName());
        if (!m_tool->start(m_view)) {
            m_tool = nullptr;
            endMade(true, log);
            why = "the text tool did not start";
            return false;
        }
        log.step("start");
        m_manip = kr::Reference<epIllustration::TextManipulator>(
            new epIllustration::TextManipulator(m_pane.get(), [this] { return m_clock; }));
        m_manip->setContext(m_tool->getTextTool());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_manip.get()));
        m_manip->start(m_view);
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return m_manip.get(); }
    bool mouse(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string&) override
    {
        m_clock = event.getTime();
        if (event.isButtonPress() && m_tool->getTextOperationMode() == epIllustration::VectorTextContext::eModeNone) {
            // A new text takes the brush's colour, as the panels show it.
            if (const epIllustration::Brushes* brushes = epIllustration::Brushes::get())
                m_tool->setFontColor(brushes->getColor());
            epIllustration::VectorText* made = m_tool->createText(canvas);
            m_tool->getTextTool()->setVectorText(made);
            m_tool->getTextTool()->setOperationMode(epIllustration::VectorTextContext::eModeInput);
            log.step("text");
            takeKeyboard();
            return true;
        }
        QWidget* canvasWidget = m_host.canvas();
        if (!canvasWidget) {
            m_manip->nonManipEvent(call, event);
            return true;
        }
        // The handles place the event by its screen point: the canvas's
        // point of it, rows from the top, on the screen.
        const krLinear::Point2& at = event.getLocalXY();
        const QPointF screen =
            canvasWidget->mapToGlobal(QPointF(at[0], canvasWidget->height() - at[1]));
        krUI::MouseEvent placed(at, at, krLinear::Point2(screen.x(), screen.y()), event.newButton(),
                                event.getButtons(), event.getClickCount(), event.getModifiers());
        placed.setTime(event.getTime());
        m_manip->nonManipEvent(call, placed);
        takeKeyboard();
        return true;
    }
    bool key(const krUI::KeyEvent& event, StepLog& log) override
    {
        krUI::QtMultilineTextEdit* edit = m_manip ? m_manip->getTransparentTextEditWidget() : nullptr;
        if (!edit || m_tool->getTextOperationMode() != epIllustration::VectorTextContext::eModeInput)
            return false;
        const int32_t mods = event.getModifiers();
        if (mods & (krUI::ControlModifier | krUI::AltModifier | krUI::MetaModifier))
            return false;
        // A letter or digit key types its character, Shift its capital.
        const int k = static_cast<int>(event.getKey());
        const bool letter = (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z'), digit = k >= '0' && k <= '9';
        if (!letter && !digit && k != ' ')
            return false;
        const QChar c = letter ? ((mods & krUI::ShiftModifier) ? QChar(k).toUpper() : QChar(k).toLower()) : QChar(k);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &e);
        }
        log.step("type");
        return true;
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (name == "commit" && args.empty()) {
            if (m_tool->getTextOperationMode() != epIllustration::VectorTextContext::eModeInput) {
                why = "no text is being typed";
                return false;
            }
            // The check mark, clicked.
            m_manip->getCheckMarkManip()->sendClicked(true);
            m_manip->getCheckMarkManip()->sendClicked(false);
            log.step("commit");
            return true;
        }
        return SessionTool::edit(name, args, log, why);
    }
    void refresh() override { evaluateLayers(m_document); }
    bool undo(bool redo) override
    {
        epKernel::TransactionManager* m = m_made ? m_view->getTransactionManager() : nullptr;
        if (!m || !m_tool || (redo ? m->hasRedoableChildTransaction() : m->hasUndoableChildTransaction()))
            return SessionTool::undo(redo);
        // Nothing of the text's own to take back: the step the text and its
        // layer make is not made, and no step under it is replayed while it
        // is open.
        StepLog log;
        std::string ignored;
        finish(true, log, ignored);
        evaluateLayers(m_document);
        return redo ? epKernel::redoTransaction(m_view, nullptr) : true;
    }
    bool finish(bool abort, StepLog& log, std::string&) override
    {
        // The input window may outlive the session.
        QObject::disconnect(m_typedLink);
        m_watched = nullptr;
        if (!m_tool) {
            endMade(true, log);
            return true;
        }
        // Finish keeps what is being typed, as the check mark does.
        if (!abort && m_manip && m_tool->getTextOperationMode() == epIllustration::VectorTextContext::eModeInput &&
            !m_tool->getString().isEmpty()) {
            m_manip->getCheckMarkManip()->sendClicked(true);
            m_manip->getCheckMarkManip()->sendClicked(false);
            log.step("commit");
        }
        if (m_tool->getTextOperationMode() != epIllustration::VectorTextContext::eModeNone)
            m_tool->getTextTool()->setOperationMode(epIllustration::VectorTextContext::eModeNone);
        if (m_manip) {
            m_manip->end(m_view);
            m_manip->setContext(nullptr);
            m_host.curves().rootManipulator().removeChild(m_manip.get());
            m_manip = nullptr;
        }
        // A tool that recorded nothing ends aborted: the layer made for it goes too.
        const bool kept = !abort && m_tool->doesHaveEffectiveOperation();
        m_tool->end(abort, false, false);
        log.step(abort ? "abort" : "end");
        m_tool = nullptr;
        endMade(!kept, log);
        m_pane.reset();
        evaluateLayers(m_document);
        return true;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }

private:
    // The vector layer right above the active paint layer, made in a
    // transaction that stays open around the tool's own: the layer and the
    // text are one step, and a text not made takes its layer with it.
    bool makeVectorLayer(StepLog& log)
    {
        epIllustration::RootLayerGroup* root = m_document->getRootLayerGroup();
        epKernel::Instance* active = root->getActiveLayer();
        auto* folder = dynamic_cast<epIllustration::LayerGroup*>(active->getMembership());
        if (!folder)
            return false;
        const std::string name = freeLayerName("Vector");
        m_made = epKernel::startTransaction(m_view, krString::intern_dynamic(u"New Layer"));
        if (!m_made)
            return false;
        log.step("start New Layer");
        epKernel::Instance* made =
            folder->createVectorLayer(folder->getOrderValue(active) + 1, epIllustration::eChannelModeColor);
        epIllustration::LayerGroupItem* item = made ? epIllustration::LayerGroupItem::getLayerGroupItem(made) : nullptr;
        if (!item) {
            endMade(true, log);
            return false;
        }
        item->setDisplayName(hostWide(name), -1, false);
        root->setSelectedLayer(made, true, epIllustration::eSetReplace, epIllustration::LayerGroup::eBuildNow);
        return true;
    }
    void endMade(bool abort, StepLog& log)
    {
        epKernel::Transaction* t = m_made;
        if (!t)
            return;
        m_made = nullptr;
        if (abort)
            epKernel::abortTransaction(m_view, t, true);
        else
            epKernel::endTransaction(m_view, t);
        log.step(abort ? "abort New Layer" : "end New Layer");
    }
    // "Vector 1", "Vector 2" ...: the first that no layer of the page is named.
    std::string freeLayerName(const std::string& stem) const
    {
        kr::vector<epKernel::Instance*> all = m_document->getRootLayerGroup()->getChildren(false, true);
        for (int n = 1;; ++n) {
            const std::string name = stem + " " + std::to_string(n);
            bool taken = false;
            for (epKernel::Instance* layer : all) {
                epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(layer);
                taken = taken || (item && hostNarrow(item->getDisplayName()) == name);
            }
            if (!taken)
                return name;
        }
    }

    // On the desktop the input window takes the keyboard as a text field
    // does, and what is typed there shows on the canvas as it is typed.
    void takeKeyboard()
    {
        krUI::QtMultilineTextEdit* edit = m_manip ? m_manip->getTransparentTextEditWidget() : nullptr;
        if (!m_host.canvas() || !edit || !edit->isVisible())
            return;
        if (m_watched != edit) {
            QObject::disconnect(m_typedLink);
            m_watched = edit;
            if (QWidget* window = edit->parentWidget())
                window->installEventFilter(new TextInputReleaseHold(window));
            m_typedLink = QObject::connect(edit, &QTextEdit::textChanged, edit, [this] {
                evaluateLayers(m_document);
                m_host.typed();
            });
        }
        edit->setFocus(Qt::MouseFocusReason);
    }

    std::unique_ptr<DriverTextPane> m_pane;
    kr::Reference<epIllustration::VectorTextContext> m_tool;
    kr::Reference<epIllustration::TextManipulator> m_manip;
    QPointer<krUI::QtMultilineTextEdit> m_watched;
    QMetaObject::Connection m_typedLink;
    double m_clock = 0.0;
    epKernel::Transaction* m_made = nullptr;
};

} // namespace

// The colour-replace widget draws its labels with Qt's fonts, and a page's
// texts are drawn with them: both need a GUI application.
void guiApplicationForWidgets()
{
    if (QApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tooldriver";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

namespace {

// The colour-replace tool on the active layer's colour-replace effect: its
// widget's hue wheels and diamond take presses on them; the end applies the
// edit as one step.
class ColorReplaceSession : public PageSession {
public:
    ColorReplaceSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : PageSession(document, view, host)
    {
    }
    ~ColorReplaceSession() override
    {
        StepLog log;
        std::string ignored;
        finish(true, log, ignored);
    }
    bool begin(StepLog& log, std::string& why) override
    {
        epIllustration::LayerGroupItem* item = editableActive(ePaint, why);
        if (!item)
            return false;
        guiApplicationForWidgets();
        m_tool = epIllustration::ColorReplaceContext::create(item, false, nullptr);
        log.step("create " + nameOf(*m_tool));
        if (!m_tool->start(m_view)) {
            m_tool = nullptr;
            why = "the colour-replace tool did not start";
            return false;
        }
        log.step("start");
        m_tool->setEnabled(true);
        m_tool->setColorReplaceMode(1);
        m_widget = kr::Reference<epIllustration::ColorReplaceManip>(new epIllustration::ColorReplaceManip());
        m_widget->setContext(m_tool.get());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_widget.get()));
        m_widget->start(m_view);
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return m_widget.get(); }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::Point2&, StepLog&, std::string&) override
    {
        return true;
    }
    void refresh() override { evaluateLayers(m_document); }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        if (!m_tool)
            return true;
        if (m_widget) {
            m_widget->end(m_view);
            m_host.curves().rootManipulator().removeChild(m_widget.get());
            m_widget = nullptr;
        }
        bool done = true;
        // A replacement that leaves the page as it was makes no step.
        const bool nothing = !abort && m_tool->changesNothing();
        if (!abort && !nothing) {
            done = m_tool->apply(m_tool->getOperationName()) == 1;
            log.step("apply");
            if (!done)
                why = "the colour replacement was not applied";
        }
        m_tool->end(abort || nothing || !done, true, false);
        log.step(abort ? "abort" : "end");
        m_tool = nullptr;
        evaluateLayers(m_document);
        return done;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }

private:
    kr::Reference<epIllustration::ColorReplaceContext> m_tool;
    kr::Reference<epIllustration::ColorReplaceManip> m_widget;
};

} // namespace

SessionHost::SessionHost(epKernel::OccurrenceRoot* view, int paneWidth, int paneHeight, double zoom,
                         const krLinear::Point2& origin)
    : m_zoom(zoom), m_origin(origin)
{
    setView(paneWidth, paneHeight, zoom, origin);
    m_curves.reset(new CurveModelView(view));
    m_call.reset(new CurveCallInfo(view, m_camera));
    m_curves->prepare(*m_call);
}

int SessionHost::reducedLevel(const std::vector<ilTile>& footprint, Illustration* page) const
{
    // What lies past the page's edge or out of view changes nothing
    // shown: a held frame draws the view alone.
    epIllustration::RootLayerGroup* root = page ? page->getRootLayerGroup() : nullptr;
    const epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
    const ilTile view = sessionShownTile(*this);
    std::vector<ilTile> on;
    for (const ilTile& t : footprint) {
        const ilTile in = ilTileIntersection(t, view);
        on.push_back(canvas ? ilTileIntersection(in, ilTile(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1)) : in);
    }
    return ReducedLevels::heldLevelFor(m_zoom, sessionUnionArea(on), epIllustration::PageView::kReducedLevels);
}

void SessionHost::setView(int paneWidth, int paneHeight, double zoom, const krLinear::Point2& origin)
{
    m_zoom = zoom;
    m_origin = origin;
    m_paneWidth = paneWidth;
    m_paneHeight = paneHeight;
    // The pane shows canvas point p at zoom (p - origin), y down as the
    // canvas's own rows.
    krGeom::Viewport viewport;
    viewport.setSize(paneWidth, paneHeight);
    m_camera.setViewport(viewport);
    epCommonModel::Camera2D flat;
    flat.setScreenSize(krLinear::Point2(paneWidth, paneHeight));
    flat.setScale(zoom);
    const double s = flat.getScale();
    const krLinear::Point2& pivot = flat.getPivot();
    flat.setOffsetRelativeToGeometry(-s * origin[0] - pivot[0] + s * pivot[0], -s * origin[1] - pivot[1] + s * pivot[1]);
    flat.getCamera(m_camera);
}

SessionHost::~SessionHost()
{
    StepLog log;
    std::string ignored;
    finish(true, log, ignored);
    m_call.reset();
    m_curves.reset();
}

void SessionHost::update()
{
    // The handles make and move their items at an update pass, which the
    // hit test then finds where they are drawn.
    epCommonModel::UpdateContext context(*m_call);
    m_curves->rootManipulator().update(context);
    m_curves->world().update(*m_call);
}

epCommonModel::Manipulator* SessionHost::handleAt(const krLinear::Point2& pane)
{
    update();
    krUI::MouseEvent probe(pane, pane, pane, 0, 0, 0, 0);
    epCommonModel::IntersectionTest& test = m_curves->test();
    test.event(*m_call, probe);
    // What the root manipulator takes at a press there: the nearest hit of
    // an enabled test, when that is a handle that shows.
    epCommonModel::Intersection* hit = test.enabled() ? test.nearestResult() : nullptr;
    auto* handle = hit ? dynamic_cast<epCommonModel::Manipulator*>(hit->handler()) : nullptr;
    return handle && handle->isVisible() ? handle : nullptr;
}

bool SessionHost::start(std::unique_ptr<SessionTool> tool, StepLog& log, std::string& why)
{
    if (!finish(false, log, why))
        return false;
    if (!tool->begin(log, why))
        return false;
    m_tool = std::move(tool);
    update();
    return true;
}

bool SessionHost::finish(bool abort, StepLog& log, std::string& why)
{
    if (!m_tool)
        return true;
    std::unique_ptr<SessionTool> tool = std::move(m_tool);
    m_onHandle = false;
    const bool done = tool->finish(abort, log, why);
    epKernel::resetActiveOccurrenceRoot(nullptr);
    update();
    return done;
}

bool SessionHost::mouse(krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log, std::string& why)
{
    if (!m_tool) {
        why = "no tool runs";
        return false;
    }
    update();
    // A window system moves the pointer to where a button is let go before
    // it tells of the release; the handles follow motions only.
    if (event.isButtonRelease() && m_hasLast && event.getLocalXY() != m_last) {
        const krLinear::Point2 at = event.getLocalXY();
        krUI::MouseEvent motion(at, at, at, 0, krUI::MouseEvent::LeftButton, 0, event.getModifiers());
        motion.setTime(event.getTime());
        std::string ignored;
        if (!mouse(motion, canvas, log, ignored))
            return false;
    }
    m_last = event.getLocalXY();
    m_hasLast = !event.isButtonRelease();
    bool ok = true;
    if (event.isButtonPress()) {
        m_onHandle = m_tool->manipulator() && m_curves->route(*m_call, event);
        if (m_onHandle)
            log.step("handle");
        else
            ok = m_tool->mouse(*m_call, event, canvas, log, why);
    } else if (m_onHandle) {
        m_curves->route(*m_call, event);
        if (event.isButtonRelease())
            m_onHandle = false;
    } else {
        ok = m_tool->mouse(*m_call, event, canvas, log, why);
    }
    if (m_tool) {
        m_inMouse = true;
        m_tool->refresh();
        m_inMouse = false;
        update();
    }
    return ok;
}

bool parseFillMode(const std::vector<std::string>& args, epIllustration::FillInfo::EGradientMode& mode,
                   std::string& why)
{
    static const std::pair<const char*, epIllustration::FillInfo::EGradientMode> modes[] = {
        {"solid", epIllustration::FillInfo::eFillSolid},
        {"linear", epIllustration::FillInfo::eFillLinear},
        {"radial", epIllustration::FillInfo::eFillRadial}};
    for (const auto& m : modes)
        if (args.size() == 1 && args[0] == m.first) {
            mode = m.second;
            return true;
        }
    why = "fill-mode solid, linear or radial";
    return false;
}

bool parseFillTolerance(const std::vector<std::string>& args, double& tolerance, std::string& why)
{
    char* end = nullptr;
    const double v = args.size() == 1 ? std::strtod(args[0].c_str(), &end) : -1.0;
    if (!end || *end || !(v >= 0 && v <= 255)) {
        why = "tolerance from 0 to 255";
        return false;
    }
    tolerance = v;
    return true;
}

bool isSessionToolName(const std::string& name)
{
    return name == "transform" || name == "fill" || name == "text" || name == "color-replace" || name == "reshape" ||
           name == "select" || name == "combine" || name == "points" || name == "straighten" || name == "fair" ||
           isSelectionToolName(name) || isEffectPreviewName(name);
}

std::unique_ptr<SessionTool> makeSessionTool(const std::string& name, Illustration* document,
                                             epKernel::OccurrenceRoot* view, SessionHost& host, std::string& why)
{
    if (name == "transform")
        return std::make_unique<TransformSession>(document, view, host);
    if (name == "fill")
        return LayerPen::onVectorLayer(document) ? makeVectorFillSession(document, view, host)
                                                 : std::make_unique<FillSession>(document, view, host);
    if (name == "text")
        return std::make_unique<TextSession>(document, view, host);
    if (name == "reshape")
        return makeReshapeSession(document, view, host);
    if (name == "select")
        return makeVectorSelectSession(document, view, host);
    if (name == "combine")
        return makeCombineSession(document, view, host);
    if (name == "points")
        return makeCurvePointSession(document, view, host);
    if (name == "straighten")
        return makeStraightenSession(document, view, host);
    if (name == "fair")
        return makeFairSession(document, view, host);
    if (name == "color-replace")
        return std::make_unique<ColorReplaceSession>(document, view, host);
    if (isSelectionToolName(name))
        return makeSelectionTool(name, document, view, why);
    if (isEffectPreviewName(name))
        return makeEffectPreview(name, document, view, host, why);
    why = "no tool \"" + name + "\"";
    return nullptr;
}

} // namespace krHost
