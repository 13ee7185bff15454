#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"

#include <cmath>

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

bool VectorTextUtil::registerTextImage(VectorLayer* layer, Image* image, int index)
{
    epDC::DCOperator* blend = layer ? layer->getCurveBlendOp() : nullptr;
    if (!blend || !image)
        return false;
    const krString::ConstantCString role = names::roleBlendInput();
    // Drop the image's earlier places, from the back so indices stay valid.
    for (int i = blend->getNumInputs(role) - 1; i >= 0; --i) {
        const epDC::Role r(role, i, true);
        if (blend->getInputEntity(r) == image)
            blend->removeInput(r);
    }
    const int count = blend->getNumInputs(role);
    const int at = index >= 0 && index <= count ? index : count;
    blend->insertInput(epDC::Role(role, at, true), image);
    if (Image* rasterized = layer->getRasterizedImg()) {
        kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
        if (!pixels.isNull())
            rasterized->addDamageTile(ilTileManager(pixels->getBounds()));
    }
    return true;
}

bool VectorTextUtil::isPointOnText(const krLinear::Point2 c[4], const krLinear::Point2& p)
{
    const float theta = float(std::atan2(c[3][1] - c[0][1], c[3][0] - c[0][0]));
    const double ca = std::cos(-double(theta)), sa = std::sin(-double(theta));
    auto rot = [ca, sa](const krLinear::Point2& q) {
        return krLinear::Point2(q[0] * ca - q[1] * sa, q[0] * sa + q[1] * ca);
    };
    const krLinear::Point2 r0 = rot(c[0]), r1 = rot(c[1]), r3 = rot(c[3]), rp = rot(p);
    return r0[0] < rp[0] && rp[0] < r3[0] && r0[1] < rp[1] && rp[1] < r1[1];
}

bool VectorTextUtil::isPointOnText(epKernel::Entity* text, const krLinear::Point2& point)
{
    TextItemFields fields;
    return vectorTextFields(text, fields) && isPointOnText(fields.corners, point);
}

}  // namespace epIllustration
