/*
 * Builds the on-canvas handles of a warped fill and passes what they change to the
 * FillWarpToolContext, which holds the real state. FillManip needs its tool set before start,
 * because start creates the child handles from the tool's boundaries and corners and end takes
 * them down again. Its bias methods forward to the same tool and give neutral answers without one.
 * FillOriginManip stands apart: it draws a square of fixed screen size and writes the anchor back
 * on release. Both switch the tool's interaction mode on and off around a drag.
 */
#include "AddIns/Illustration/Manipulators/FillManip.h"

#include <cmath>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/ConstrainedCurveHandles.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpEngine.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/Resources.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

struct OriginImages {
    bool loaded = false;
    krImage::Image* normal = nullptr;
    krImage::Image* highlight = nullptr;
};

// Looked up again by the next handle while the resource node is missing.
OriginImages& originImages()
{
    // One record shared by the origin handles. The flag means that the resource node was found,
    // not that both images were: an image absent from a found node stays null and is not looked up
    // again.
    static OriginImages images;
    if (images.loaded)
        return images;
    epSupport::ResourceNode* node =
        epSupport::ResourceManager::getInstance().findClosestNode(krString::CString("ui|epIllustration|FillManip"));
    if (!node)
        return images;
    epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
    if (epSupport::ResourceImage* r = node->findImage(krString::CString("FillOrigin_default")))
        images.normal = res.getImage(r);
    if (epSupport::ResourceImage* r = node->findImage(krString::CString("FillOrigin_highlight")))
        images.highlight = res.getImage(r);
    images.loaded = true;
    return images;
}

}  // namespace

// ---- fill manipulator ----

FillManip::FillManip() { setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip")); }

FillManip::~FillManip() = default;

// Without a tool here, start adds no children and the bias methods fall back to their defaults.
void FillManip::setContext(FillWarpToolContext* tool)
{
    m_tool = tool;
    if (tool)
        tool->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

// The children are added before the base class starts, so it runs with the complete set of
// handles; end mirrors this order.
void FillManip::start(epKernel::OccurrenceRoot* root)
{
    if (m_tool) {
        for (auto& b : m_boundaries) {
            b = kr::Reference<epCommonModel::CurveManip>(new epCommonModel::CurveManip());
            addChild(kr::Reference<epKernel::ManipulatorBase>(b.get()));
        }
        // Maps handle index to the tool's spline index, so getBoundaryHandle(0) edits spline 3 and
        // getBoundaryHandle(1) edits spline 0. The corners below use a different order.
        const int splines[4] = {3, 0, 2, 1};
        epCommonModel::ConstrainedCurveContext* sides[4];
        for (int i = 0; i < 4; ++i)
            sides[i] = m_tool->getBoundaryContext(splines[i]);
        // The modes are set on the four sides before any curve handle receives its context, so a
        // handle meets a side that is already configured. A null side is skipped here but still
        // handed to its handle.
        for (epCommonModel::ConstrainedCurveContext* s : sides)
            if (s)
                s->setSolveMode(1);
        for (epCommonModel::ConstrainedCurveContext* s : sides)
            if (s)
                s->setTransformMode(2);
        for (int i = 0; i < 4; ++i)
            m_boundaries[i]->setContext(sides[i]);
        // Handle 0 sits on tool corner 3, handle 2 on corner 0. The same number picks the boundary
        // context, so a corner handle works with the spline that shares its corner's index.
        const int corners[4] = {3, 2, 0, 1};
        for (int i = 0; i < 4; ++i) {
            m_corners[i] = kr::Reference<epCommonModel::PointManip>(
                new epCommonModel::PointManip(m_tool->getCorner(corners[i]), false));
            m_corners[i]->setContext(m_tool->getBoundaryContext(corners[i]));
            // The warp is defined by four corners; getBiasCorners gives up as soon as one is null.
            m_corners[i]->setCanDelete(false);
            addChild(kr::Reference<epKernel::ManipulatorBase>(m_corners[i].get()));
        }
        m_colorBar = kr::Reference<ColorBarManipulator>(new ColorBarManipulator());
        m_colorBar->setContext(m_tool);
        addChild(kr::Reference<epKernel::ManipulatorBase>(m_colorBar.get()));
        // The fill type is read at this point, so the bias handle matches the type the fill had
        // when the handles were started.
        if (m_tool->getFillContext() && m_tool->getFillContext()->getFloodFillType() == FillInfo::eFillTexture) {
            m_biasPoint = kr::Reference<BiasPointManip>(new BiasPointManip(this));
            addChild(kr::Reference<epKernel::ManipulatorBase>(m_biasPoint.get()));
        }
    }
    Manipulator::start(root);
}

// The base class ends first, while the children are still attached. Each child is then detached
// before its reference is dropped, so the raw pointer given to removeChild is still held. Cleared
// references make the getters return null and let the next start build new handles; the null
// checks make a call without a prior start do nothing to the children.
void FillManip::end(epKernel::OccurrenceRoot* root)
{
    Manipulator::end(root);
    for (auto& b : m_boundaries)
        if (b) {
            removeChild(b.get());
            b = kr::Reference<epCommonModel::CurveManip>();
        }
    for (auto& c : m_corners)
        if (c) {
            removeChild(c.get());
            c = kr::Reference<epCommonModel::PointManip>();
        }
    if (m_colorBar) {
        removeChild(m_colorBar.get());
        m_colorBar = kr::Reference<ColorBarManipulator>();
    }
    if (m_biasPoint) {
        removeChild(m_biasPoint.get());
        m_biasPoint = kr::Reference<BiasPointManip>();
    }
}

void FillManip::startInteraction()
{
    if (m_tool)
        m_tool->setInteractionMode(true);
    Manipulator::startInteraction();
}

void FillManip::endInteraction()
{
    if (m_tool)
        m_tool->setInteractionMode(false);
    Manipulator::endInteraction();
}

// ---- bias owner ----

krLinear::Point2 FillManip::getBiasUV() const { return m_tool ? m_tool->getBias() : krLinear::Point2(0.5, 0.5); }

void FillManip::setBias(krLinear::Point2 uv)
{
    if (m_tool)
        m_tool->setBias(uv);
}

void FillManip::setBiasFromXY(const krLinear::Point2& xy)
{
    if (m_tool)
        m_tool->setBiasFromXY(xy);
}

krLinear::Point2 FillManip::getBiasXYFromUV(const krLinear::Point2& uv) const
{
    return m_tool ? m_tool->getBiasXYFromUV(uv) : krLinear::Point2(0.0, 0.0);
}

bool FillManip::isBiasGlued() const { return m_tool && m_tool->isBiasGlued(); }

void FillManip::setBiasGlued(bool on)
{
    if (m_tool)
        m_tool->setBiasGlued(on);
}

// Corners come in the tool's own order 0 to 3, not in the order of the handles in m_corners. On
// false the array may be partly filled, so callers must not read it.
bool FillManip::getBiasCorners(krLinear::Point2 (&corners)[4]) const
{
    for (int i = 0; i < 4; ++i) {
        epCommonModel::Point3d* c = m_tool ? m_tool->getCorner(i) : nullptr;
        if (!c)
            return false;
        corners[i] = krLinear::Point2(c->evalPoint()[0], c->evalPoint()[1]);
    }
    return true;
}

// The output is written only on success; without a tool, without an engine or for a point the
// engine can't map, uv keeps its old value.
bool FillManip::getBiasUVOfXY(const krLinear::Point2& xy, krLinear::Point2& uv) const
{
    const WarpEngine* engine = m_tool ? m_tool->getWarpEngine() : nullptr;
    float u = 0.0f, v = 0.0f;
    if (!engine || !engine->getUVFromPoint(xy, u, v, true))
        return false;
    uv = krLinear::Point2(u, v);
    return true;
}

// Appends to the caller's vector without clearing it, and adds nothing when there is no tool.
void FillManip::getBiasCurves(std::vector<epCommonModel::NurbsCurve*>& out) const
{
    for (int i = 0; m_tool && i < 4; ++i)
        out.push_back(m_tool->getResultCurve(i));
}

// The cast is needed because the interface is const but hands out a mutable manipulator.
epKernel::ManipulatorBase* FillManip::biasReference() const
{
    return m_tool && m_tool->getFillContext() ? const_cast<FillManip*>(this) : nullptr;
}

double FillManip::biasHandleSize(const BiasPointManip&) const { return m_tool ? double(m_tool->getFillBound().nx) : 0.0; }

// ---- fill origin ----

FillOriginManip::FillOriginManip(FillWarpToolContext* tool, const krLinear::Point& point) : m_tool(tool), m_point(point)
{
    // Called for its side effect: the images are looked up before the first draw. If the node is
    // missing, a later call tries again.
    originImages();
    if (tool)
        tool->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

FillOriginManip::~FillOriginManip() = default;

void FillOriginManip::startInteraction()
{
    if (m_tool)
        m_tool->setInteractionMode(true);
    Manipulator::startInteraction();
}

void FillOriginManip::endInteraction()
{
    if (m_tool)
        m_tool->setInteractionMode(false);
    Manipulator::endInteraction();
}

// Before the first update there is no item and nothing to do. Afterwards only the image is
// swapped; the mesh stays.
void FillOriginManip::handleStateChange()
{
    if (m_item)
        m_item->image(isDrawnActive() ? originImages().highlight : originImages().normal,
                      epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
}

void FillOriginManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    const double z = epCommonModel::get2DScale(context);
    bool fresh = false;
    if (!m_item) {
        m_item = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                  epCommonModel::DrawItem::eSlab3);
        fresh = true;
    }
    if (!m_item)
        return;
    // The zoom must be positive and finite because it divides the size below. m_lastZoom starts at
    // 0, so if the first update brings an unusable zoom, the next ordinary one still differs
    // enough to build the mesh.
    if ((fresh || std::fabs(z - m_lastZoom) >= krLinear::epsilonTol) && z > 0.0 && std::isfinite(z)) {
        m_lastZoom = z;
        // 16 screen pixels at any zoom.
        m_halfSide = 8.0 / z;
        // At zoom 2 the half side is 4, so the square runs from -4 to 4 canvas units.
        const float range[2] = {float(-m_halfSide), float(m_halfSide)};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.6f, 2, *mesh, true);
        m_item->mesh(mesh.get());
        m_item->image(originImages().normal, epCommonModel::DrawItem::eMinification1,
                      epCommonModel::DrawItem::eMagnification1);
    }
    // Set on each update, so a new point from setPoint moves the square without a new mesh.
    krLinear::AffineMatrix at(1.0);
    at.translate(m_point[0], m_point[1], 0.0);
    m_item->transform(at);
}

// Moves during the drag are consumed but leave the square where it is; the position is taken from
// the release alone.
bool FillOriginManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        return true;
    }
    if (!event.isButtonRelease())
        return true;
    const krLinear::Point w = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    setPoint(w);
    // The anchor changes while interaction mode is still on. The apply call follows
    // endInteraction, so the named step is applied with the mode already off.
    if (m_tool)
        m_tool->setAnchorPoint(krLinear::Point2(w[0], w[1]), true);
    endInteraction();
    if (m_tool)
        m_tool->apply(krString::intern_dynamic(epKernel::AddIn::LclzGetLocalizedString(
            getIllustrationAddInObject(), krString::CString("tagMoveFillOrigin"), krString::IString(u"MoveFillOrigin"))));
    return true;
}

}  // namespace epIllustration
