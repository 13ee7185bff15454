/*
 * Turns the guide strokes of vector layers into polylines for the canvas, and keeps the pen
 * switch, the display mode's names and the line colour beside them. GuideCurveCache::update works
 * in stages: it reads the mode and the layer tree, leaves early if neither differs from the last
 * call, samples layers whose change count moved, then filters the kept guides into one flat list.
 * shownGuideCurves runs the same path on a cache that lives for one call. The mode belongs to the
 * document's setting, while the pen switch is a single flag for the process.
 */
#include "GuideCurves.h"

#include <algorithm>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace krHost {

const char* const kGuidePenBrush = "GuideBrush";

namespace {

bool s_guidePen = false;

struct GuideModeName {
    epIllustration::EGuideCurveVisibilityMode mode;
    const char* name;
};

// Read both ways, name to mode and mode to name, so what guideCurveMode returns is a name
// setGuideCurveMode takes.
const GuideModeName kGuideModeNames[] = {
    {epIllustration::eGuideCurveActiveLayerOnly, "active"},
    {epIllustration::eGuideCurveAllLayers, "all"},
    {epIllustration::eGuideCurveHidden, "hidden"},
};

epIllustration::GuideCurveDisplaySetting* guideSettingOf(epIllustration::Illustration* document)
{
    return document ? document->getGuideCurveDisplaySetting() : nullptr;
}

// Points along the curve: enough a span that the line stays smooth when
// the page is shown large.
void guideSamples(const epCommonModel::NurbsCurve& curve, std::vector<double>& xy)
{
    epCommonModel::ParametricDomain domain;
    curve.getDomain(domain);
    // Written as a negation so that a NaN bound is refused along with an empty or reversed range;
    // the caller then sees no points and drops the curve.
    if (!domain.isBounded() || !(domain.max() > domain.min()))
        return;
    // A spline has as many spans as control points less its degree: 7 points at degree 3 give 4
    // spans, so 96 steps and up to 97 points. From 171 spans on, the cap of 4096 steps holds.
    const int spans = std::max(1, curve.getSpline().getNumCVs() - curve.getSpline().degree);
    const int n = std::min(4096, 24 * spans);
    krLinear::Point p;
    for (int i = 0; i <= n; ++i) {
        const double t = domain.min() + (domain.max() - domain.min()) * i / n;
        // A parameter that fails to evaluate is skipped, so its neighbours are joined by a
        // straight piece.
        if (curve.evalPoint(t, p)) {
            xy.push_back(p[0]);
            xy.push_back(p[1]);
        }
    }
}

} // namespace

bool guidePenOn() { return s_guidePen; }

void setGuidePen(bool on) { s_guidePen = on; }

bool setGuideCurveMode(epIllustration::Illustration* document, const std::string& name, std::string& why)
{
    for (const GuideModeName& m : kGuideModeNames) {
        if (name != m.name)
            continue;
        // The name is matched before the document is looked at, so a wrong name is reported as
        // such even without a page.
        epIllustration::GuideCurveDisplaySetting* setting = guideSettingOf(document);
        if (!setting) {
            why = "no page to show guide curves on";
            return false;
        }
        setting->setMode(m.mode);
        return true;
    }
    why = "guides active, all or hidden";
    return false;
}

std::string guideCurveMode(epIllustration::Illustration* document)
{
    epIllustration::GuideCurveDisplaySetting* setting = guideSettingOf(document);
    const epIllustration::EGuideCurveVisibilityMode mode =
        setting ? setting->getMode() : epIllustration::eGuideCurveAllLayers;
    for (const GuideModeName& m : kGuideModeNames)
        if (m.mode == mode)
            return m.name;
    // Reached for a mode the table does not list.
    return "all";
}

std::vector<GuideLine> shownGuideCurves(epIllustration::Illustration* document)
{
    // A new cache has nothing to reuse, so each call samples every shown layer. The result of
    // update is not needed: lines() is right whether or not it changed.
    GuideCurveCache cache;
    cache.update(document);
    return cache.lines();
}

bool GuideCurveCache::update(epIllustration::Illustration* document)
{
    epIllustration::GuideCurveDisplaySetting* setting = guideSettingOf(document);
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    // An int, so that -1 can stand for no document, setting or root. A new cache starts at -1 too,
    // so its first update without a page returns false with no lines.
    const int mode = setting && root ? static_cast<int>(setting->getMode()) : -1;
    const bool activeOnly = mode == epIllustration::eGuideCurveActiveLayerOnly;
    std::vector<Shown> shown;
    std::vector<epIllustration::VectorLayer*> present;
    // When hidden or without a page both lists stay empty, which also empties the kept layers
    // below; showing guides again samples them afresh.
    if (mode >= 0 && mode != epIllustration::eGuideCurveHidden) {
        epKernel::Instance* active = root->getActiveLayer();
        for (epKernel::Instance* instance : root->getChildren(false, true)) {
            epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(instance);
            epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(instance);
            if (!layer || !item)
                continue;
            // Hidden layers are listed as well, so their samples outlive a spell of being
            // invisible.
            present.push_back(layer);
            // The active layer shows its guides in the first mode even while
            // hidden: they are what its next strokes are drawn by.
            const bool always = activeOnly && instance == active;
            if (!always && !item->isVisibleInHierarchy(false))
                continue;
            shown.push_back({layer, layer->strokeChanges(), always});
        }
    }
    if (mode == m_mode && shown == m_shown)
        return false;
    // A layer's entry stays while the layer does; one whose strokes changed
    // is sampled again when it shows. A count is no other layer's, so an
    // entry never passes for a layer made where its own was.
    std::vector<Layer> layers;
    layers.reserve(present.size());
    for (epIllustration::VectorLayer* layer : present) {
        auto it = std::find_if(m_layers.begin(), m_layers.end(), [&](const Layer& l) { return l.layer == layer; });
        // The kept entry is moved out of m_layers, so nothing may return between here and the
        // assignment that replaces m_layers. A new entry starts at count 0 without guides, and is
        // sampled once it shows with any other count.
        layers.push_back(it == m_layers.end() ? Layer{layer, 0, {}} : std::move(*it));
    }
    std::vector<GuideLine> lines;
    size_t at = 0;
    for (const Shown& s : shown) {
        // Needs no bounds check because shown was filled from the same walk as present, in the
        // same order: each shown layer lies at or after the last one found.
        while (layers[at].layer != s.layer)
            ++at;
        Layer& entry = layers[at];
        if (entry.changes != s.changes) {
            entry.guides.clear();
            ++m_sampled;
            kr::vector<epKernel::Entity*> guides;
            present[at]->getAllGuideCurves(guides);
            for (epKernel::Entity* e : guides) {
                epIllustration::VectorStroke* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
                epCommonModel::NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
                if (!curve || !curve->isValid())
                    continue;
                Guide g;
                guideSamples(*curve, g.line.xy);
                // Under four numbers is under two points, which makes no line.
                if (g.line.xy.size() < 4)
                    continue;
                // Both flags are kept as they were at sampling, so a later change of either is
                // seen only once the layer's count moves.
                g.visible = curve->isVisible();
                g.selectable = curve->isSelectable();
                entry.guides.push_back(std::move(g));
            }
            entry.changes = s.changes;
        }
        for (const Guide& g : entry.guides)
            if (s.always || (g.visible && (!activeOnly || g.selectable)))
                lines.push_back(g.line);
    }
    m_layers = std::move(layers);
    m_shown = std::move(shown);
    m_mode = mode;
    // Different inputs can yield equal lines, as when a stroke that is no guide was added. The new
    // inputs are stored already, so the next call leaves early, and the canvas is not told to
    // redraw.
    if (lines == m_lines)
        return false;
    m_lines = std::move(lines);
    return true;
}

unsigned guideCurveColour()
{
    const epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    const krString::CString path("ui|epIllustration|GuideCurveStrokerDraw|inactive");
    // A kit without the scheme still shows its guides, in a plain cyan.
    if (!r.findNode(path))
        return 0xFF00A0D0u;
    unsigned char red = 0, green = 0, blue = 0, alpha = 0;
    r.findColor(path, krString::CString("col")).getRGBA(red, green, blue, alpha);
    // Widened to unsigned before shifting, as an alpha of 128 or more would overflow a signed int
    // at 24 bits. Alpha 255, red 0, green 160, blue 208 pack to 0xFF00A0D0.
    return (static_cast<unsigned>(alpha) << 24) | (static_cast<unsigned>(red) << 16) |
           (static_cast<unsigned>(green) << 8) | static_cast<unsigned>(blue);
}

} // namespace krHost
