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

// Pixels of the layer a piece of the rest draws: a few milliseconds of
// filtering and compositing, so that the next change waits little for it.
constexpr int64_t kEffectPreviewPiece = int64_t(1) << 19;

bool effectPreviewEmpty(const ilTile& t)
{
    return t.nx <= 0 || t.ny <= 0;
}

// What of a lies outside b: up to four rectangles, the rows below and
// above b's first, then the columns beside it.
void effectPreviewOutside(const ilTile& a, const ilTile& b, std::vector<ilTile>& out)
{
    const ilTile in = ilTileIntersection(a, b);
    if (effectPreviewEmpty(in)) {
        out.push_back(a);
        return;
    }
    const auto keep = [&out](int x, int y, int nx, int ny) {
        if (nx > 0 && ny > 0)
            out.emplace_back(x, y, 0, nx, ny, 1);
    };
    keep(a.x, a.y, a.nx, in.y - a.y);
    keep(a.x, in.y + in.ny, a.nx, a.y + a.ny - (in.y + in.ny));
    keep(a.x, in.y, in.x - a.x, in.ny);
    keep(in.x + in.nx, in.y, a.x + a.nx - (in.x + in.nx), in.ny);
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
        m_tool = nullptr;
        m_rest.clear();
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
    bool behind() const override { return !m_tool.isNull() && !m_rest.empty(); }
    bool catchUp() override
    {
        if (m_tool.isNull() || m_rest.empty())
            return false;
        epIllustration::Image* image = paintImage();
        if (!image) {
            m_rest.clear();
            return false;
        }
        // What the view shows now first, should it have moved since.
        std::vector<ilTile> pieces;
        const ilTile view = shownTile();
        size_t at = 0;
        for (size_t i = 0; i < m_rest.size(); ++i)
            if (!effectPreviewEmpty(ilTileIntersection(m_rest[i], view))) {
                at = i;
                break;
            }
        ilTile next = m_rest[at];
        const ilTile inView = ilTileIntersection(next, view);
        if (!effectPreviewEmpty(inView))
            next = inView;
        // A band of rows of it, at most a piece's pixels.
        const int rows =
            static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(next.ny, kEffectPreviewPiece / std::max(1, next.nx))));
        next = ilTile(next.x, next.y, 0, next.nx, rows, 1);
        const ilTile taken = m_rest[at];
        m_rest.erase(m_rest.begin() + static_cast<std::ptrdiff_t>(at));
        effectPreviewOutside(taken, next, pieces);
        m_rest.insert(m_rest.begin(), pieces.begin(), pieces.end());
        image->addDamageTile(ilTileManager(next));
        evaluateLayers(m_document);
        // The view's part at full resolution: the small picture goes.
        if (m_reduced && !restInView())
            dropReduced();
        return !m_rest.empty();
    }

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
    bool restInView() const
    {
        const ilTile view = shownTile();
        for (const ilTile& t : m_rest)
            if (!effectPreviewEmpty(ilTileIntersection(t, view)))
                return true;
        return false;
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
    // shows of it at once (at the zoom it is seen at where it can be), the
    // rest, and the full resolution of what was shown small, left for
    // catchUp.
    void show()
    {
        epIllustration::LayerGroupItem* item = m_tool->getLayerGroupItem();
        epIllustration::Image* image = paintImage();
        m_rest.clear();
        if (!image) {
            dropReduced();
            if (item)
                item->damageCurrentTile(true);
            evaluateLayers(m_document);
            return;
        }
        std::vector<ilTile> whole;
        layerTiles(image, whole);
        if (showReduced(item, image)) {
            for (const ilTile& t : whole)
                if (!effectPreviewEmpty(t))
                    m_rest.push_back(t);
            return;
        }
        dropReduced();
        const ilTile view = shownTile();
        ilTileManager now;
        for (const ilTile& t : whole) {
            if (effectPreviewEmpty(t))
                continue;
            const ilTile in = ilTileIntersection(t, view);
            if (!effectPreviewEmpty(in))
                now.appendTile(in);
            effectPreviewOutside(t, view, m_rest);
        }
        if (!now.isEmpty())
            image->addDamageTile(now);
        evaluateLayers(m_document);
    }

    std::string m_filter;
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    kr::Reference<epIllustration::LayerEffectContext> m_tool;
    // What of the layer the last change has not drawn yet.
    std::vector<ilTile> m_rest;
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
