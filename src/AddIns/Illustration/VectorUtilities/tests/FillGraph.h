// The fill graph of a vector layer built by hand, as the fill tools build
// it: curves -> curve-to-contour -> contour -> region operator -> fill
// region -> fill-to-mask -> mask -> fill warp -> filled image in the blend.
// Shared by the paste tests and the paste benchmark.
#pragma once

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Utility/Intern.h"

namespace fillgraph {

// One operator takes the whole list: each curve goes in as a further input under the same role, in
// the order given, and the contour is its single output. An empty list still gives a contour,
// whose operator then has no inputs. The local references end on return, so the caller gets a
// plain pointer that carries no ownership.
inline epCommonModel::Contour* contour(epIllustration::VectorLayer* layer,
                                       const kr::vector<epCommonModel::NurbsCurve*>& curves)
{
    using epCommonModel::CurveToContourOperator;
    kr::Reference<epCommonModel::Contour> c = epCommonModel::Contour::create(layer, 6);
    kr::Reference<CurveToContourOperator> op = CurveToContourOperator::create(layer, 6);
    for (epCommonModel::NurbsCurve* k : curves)
        op->pushBackInput(CurveToContourOperator::s_roleInputCurve, k);
    op->pushBackOutput(CurveToContourOperator::s_roleOutputContour, c.get());
    return c.get();
}

// Builds the chain from the region operator down to the image and returns the region, from which
// the tests look up the operator, warp and image again. An empty inner list gives a fill without
// holes.
inline epIllustration::VectorFillRegion* fill(epIllustration::VectorLayer* layer, epCommonModel::Contour* outer,
                                              const kr::vector<epCommonModel::Contour*>& inner, bool inBlend = true)
{
    namespace vnames = epIllustration::vectorNames;
    kr::Reference<epCommonModel::RegionOperator> r = epCommonModel::RegionOperator::create(layer, 6);
    r->setOuterContour(outer);
    for (epCommonModel::Contour* c : inner)
        r->setInnerContour(c);
    kr::Reference<epIllustration::VectorFillRegion> region = epIllustration::VectorFillRegion::create(layer, 6);
    r->setRegion(region.get());
    kr::Reference<epIllustration::VectorFillToMaskOperator> toMask =
        epIllustration::VectorFillToMaskOperator::create(layer, 6);
    // The region is the output of the region operator and the input here; sharing that one entity
    // is what joins the two operators. The mask below joins this operator to the warp in the same
    // way.
    toMask->pushBackInput(vnames::roleVectorInputFillRegion(), region.get());
    kr::Reference<epIllustration::MaskImage> mask = epIllustration::MaskImage::create(layer, 6);
    toMask->pushBackOutput(vnames::roleVectorOutput(), mask.get());
    kr::Reference<epIllustration::FillWarpOperator> warp = epIllustration::FillWarpOperator::create(layer, 6);
    warp->pushBackInput(vnames::roleFillWarpTransientMask(), mask.get());
    kr::Reference<epIllustration::FillInfo> info = epIllustration::FillInfo::create(layer, 6);
    // The fill's colours live in this entity, so a test that sets or reads a colour reaches it
    // through the warp's input.
    warp->pushBackInput(krString::intern("sRoleFillWarp_InputFillInfo"), info.get());
    kr::Reference<epIllustration::Image> image = epIllustration::Image::create(layer, 6);
    warp->pushBackOutput(vnames::roleOutputImage(), image.get());
    // Without this step the graph is complete but its image is no input of the blend, which gives
    // the copy test a fill that must not be listed.
    if (inBlend)
        layer->registerFilledImage(image.get(), -1);
    return region.get();
}

}  // namespace fillgraph
