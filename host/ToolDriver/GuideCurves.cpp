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
    if (!domain.isBounded() || !(domain.max() > domain.min()))
        return;
    const int spans = std::max(1, curve.getSpline().getNumCVs() - curve.getSpline().degree);
    const int n = std::min(4096, 24 * spans);
    krLinear::Point p;
    for (int i = 0; i <= n; ++i) {
        const double t = domain.min() + (domain.max() - domain.min()) * i / n;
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
    return "all";
}

std::vector<GuideLine> shownGuideCurves(epIllustration::Illustration* document)
{
    std::vector<GuideLine> out;
    epIllustration::GuideCurveDisplaySetting* setting = guideSettingOf(document);
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!setting || !root || setting->getMode() == epIllustration::eGuideCurveHidden)
        return out;
    const bool activeOnly = setting->getMode() == epIllustration::eGuideCurveActiveLayerOnly;
    epKernel::Instance* active = root->getActiveLayer();
    for (epKernel::Instance* instance : root->getChildren(false, true)) {
        epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(instance);
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(instance);
        if (!layer || !item)
            continue;
        // The active layer shows its guides in the first mode even while
        // hidden: they are what its next strokes are drawn by.
        const bool always = activeOnly && instance == active;
        if (!always && !item->isVisibleInHierarchy(false))
            continue;
        // One walk of the layer's members a frame.
        kr::vector<epKernel::Entity*> guides;
        if (layer->getAllGuideCurves(guides) == 0)
            continue;
        for (epKernel::Entity* e : guides) {
            epIllustration::VectorStroke* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
            epCommonModel::NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
            if (!curve || !curve->isValid())
                continue;
            if (!always && (!curve->isVisible() || (activeOnly && !curve->isSelectable())))
                continue;
            GuideLine line;
            guideSamples(*curve, line.xy);
            if (line.xy.size() >= 4)
                out.push_back(std::move(line));
        }
    }
    return out;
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
    return (static_cast<unsigned>(alpha) << 24) | (static_cast<unsigned>(red) << 16) |
           (static_cast<unsigned>(green) << 8) | static_cast<unsigned>(blue);
}

} // namespace krHost
