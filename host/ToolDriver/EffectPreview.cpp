#include "EffectPreview.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Base/Utility/ReferenceCount.h"
#include "EffectCommands.h"
#include "HostKernel.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"

namespace krHost {

namespace {

constexpr const char* kEffectPreviewPrefix = "effect-";

bool effectPreviewEmpty(const ilTile& t)
{
    return t.nx <= 0 || t.ny <= 0;
}

class EffectPreviewSession : public SessionTool {
public:
    EffectPreviewSession(std::string filter, epIllustration::Illustration* document, epKernel::OccurrenceRoot* view,
                         SessionHost& host)
        : m_filter(std::move(filter)), m_document(document), m_view(view), m_host(host)
    {
    }
    ~EffectPreviewSession() override
    {
        StepLog log;
        std::string ignored;
        finish(true, log, ignored);
    }
    bool begin(StepLog& log, std::string& why) override
    {
        kr::Reference<epIllustration::LayerEffectContext> tool = makeLayerEffect(m_document, m_filter, why);
        if (tool.isNull())
            return false;
        log.step("create " + hostNarrow(krString::IString(tool->getOperationName())));
        if (!tool->start(m_view)) {
            why = "the effect did not start";
            return false;
        }
        log.step("start");
        m_tool = tool;
        m_tool->setEnabled(true);
        show();
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    // The pointer changes nothing while the settings are tried.
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::Point2&, StepLog&, std::string&) override
    {
        return true;
    }
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        char* end = nullptr;
        const double v = args.size() == 1 ? std::strtod(args[0].c_str(), &end) : 0.0;
        if (!end || *end) {
            why = "set <setting> <value>";
            return false;
        }
        if (!setLayerEffect(m_tool.get(), m_filter, name, v, why))
            return false;
        log.step(name);
        show();
        return true;
    }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        if (m_tool.isNull())
            return true;
        kr::Reference<epIllustration::LayerEffectContext> tool = m_tool;
        // What was owed of the layer is drawn whole below.
        if (epIllustration::Image* image = paintImage())
            if (epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(m_document))
                refinement->forget(image);
        m_tool = nullptr;
        dropReduced();
        // The levels drawn from go with the operation.
        if (m_everReduced)
            m_host.showReduced(nullptr, -1, nullptr);
        m_everReduced = false;
        bool done = true;
        // Settings that leave the page as it was make no step.
        const bool nothing = !abort && tool->changesNothing();
        if (!abort && !nothing) {
            done = tool->apply(tool->getOperationName()) == 1;
            if (!done)
                why = "the effect was refused";
        }
        tool->end(abort || nothing || !done, true, false);
        log.step(abort || !done ? "abort" : "end");
        // The layer as the step left it, or as it was.
        if (epIllustration::LayerGroupItem* item = tool->getLayerGroupItem())
            item->damageCurrentTile(true);
        evaluateLayers(m_document);
        return done;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }
private:
    // The active paint layer's pixels, the layer's effect reads them; null
    // for another kind of layer.
    epIllustration::Image* paintImage() const
    {
        epIllustration::LayerGroupItem* item = m_tool.isNull() ? nullptr : m_tool->getLayerGroupItem();
        epIllustration::PaintLayer* paint = item ? dynamic_cast<epIllustration::PaintLayer*>(item) : nullptr;
        return paint ? paint->getPaintImg() : nullptr;
    }
    // The canvas's part the view shows, whole pixels around it, rows from
    // the bottom as the layers' own.
    ilTile shownTile() const
    {
        const krLinear::Point2 o = m_host.shownOrigin();
        const double x0 = std::floor(o[0]), y0 = std::floor(o[1]);
        const double x1 = std::ceil(o[0] + m_host.shownWidth()), y1 = std::ceil(o[1] + m_host.shownHeight());
        const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
        return ilTile(clamp(x0), clamp(y0), 0, clamp(x1 - x0), clamp(y1 - y0), 1);
    }
    // What the layer's filter changes: its pixels and what its effect
    // drew last, as damaging the layer whole takes them.
    void layerTiles(epIllustration::Image* image, std::vector<ilTile>& out) const
    {
        ilWQMImage* pixels = image->rasterImage();
        if (!pixels && image->getObjectProxy())
            pixels = image->getWQMImage(true).get();
        if (pixels)
            out.push_back(pixels->getBounds());
        if (epIllustration::Image* effect = m_tool->getLayerGroupItem()->getEffectOutputImg();
            effect && effect->rasterImage())
            out.push_back(effect->rasterImage()->getBounds());
    }
    void dropReduced()
    {
        if (m_reduced)
            m_host.showReduced(nullptr, 0, nullptr);
        m_reduced = false;
    }
    // The layer's pixels at its reduced level nearest the view's zoom
    // handed to the page, which runs the layer's chain there (the filter
    // as it is set now, the layer's opacity) and shows it over the rest of
    // the page at that level. False where it cannot be: headless, at zoom
    // one half and above, a filter the page does not run at a level, a
    // page the window does not draw so.
    bool showReduced(epIllustration::LayerGroupItem* item, epIllustration::Image* image)
    {
        // The canvas's own level only: held at a coarser one (a layer over
        // the budget seen from one half up) a change of a setting could
        // show nothing new on the pane.
        const int level = m_host.reducedLevel({}, m_document);
        if (!m_host.showsReduced() || level < 1 || !item)
            return false;
        ilWQMImage* pixels = image->rasterImage();
        if (!pixels && image->getObjectProxy())
            pixels = image->getWQMImage(true).get();
        ilSmartImage* smart = pixels ? ilSmartImage::As_ilSmartImage(pixels) : nullptr;
        // The layer's level as the page keeps it for every reader.
        epIllustration::PageLevels* levels = epIllustration::PageLevels::of(m_document);
        ilSmartImage* reduced = smart && levels ? levels->level(image, *smart, level) : nullptr;
        if (!reduced || !m_host.showReduced(item, level, reduced))
            return false;
        m_reduced = m_everReduced = true;
        return true;
    }
    // The layer drawn again with the filter as it is now: what the view
    // shows of it at once (at the zoom it is seen at where it can be); the
    // rest, and the full resolution of what was shown small, owed to the
    // page's refinement.
    void show()
    {
        epIllustration::LayerGroupItem* item = m_tool->getLayerGroupItem();
        epIllustration::Image* image = paintImage();
        epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(m_document);
        if (!image || !refinement) {
            dropReduced();
            if (item)
                item->damageCurrentTile(true);
            evaluateLayers(m_document);
            return;
        }
        std::vector<ilTile> whole;
        layerTiles(image, whole);
        if (showReduced(item, image)) {
            refinement->owe(image, whole);
            return;
        }
        dropReduced();
        const ilTile view = shownTile();
        ilTileManager now;
        std::vector<ilTile> rest;
        for (const ilTile& t : whole) {
            if (effectPreviewEmpty(t))
                continue;
            const ilTile in = ilTileIntersection(t, view);
            if (!effectPreviewEmpty(in))
                now.appendTile(in);
            std::vector<ilTile> outside{t};
            epIllustration::PageRefinement::takeOut(outside, view);
            rest.insert(rest.end(), outside.begin(), outside.end());
        }
        refinement->owe(image, std::move(rest));
        if (!now.isEmpty())
            image->addDamageTile(now);
        evaluateLayers(m_document);
    }

    std::string m_filter;
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    kr::Reference<epIllustration::LayerEffectContext> m_tool;
    // Whether the window shows the change drawn small.
    bool m_reduced = false, m_everReduced = false;
};

} // namespace

bool isEffectPreviewName(const std::string& name)
{
    return name.rfind(kEffectPreviewPrefix, 0) == 0;
}

std::unique_ptr<SessionTool> makeEffectPreview(const std::string& name, epIllustration::Illustration* document,
                                               epKernel::OccurrenceRoot* view, SessionHost& host, std::string& why)
{
    const std::string filter = name.substr(std::string(kEffectPreviewPrefix).size());
    for (const std::string& known : effectFilterNames())
        if (known == filter)
            return std::make_unique<EffectPreviewSession>(filter, document, view, host);
    why = "no effect filter \"" + filter + "\"";
    return nullptr;
}

} // namespace krHost
