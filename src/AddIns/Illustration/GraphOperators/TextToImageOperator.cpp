/*
 * Renders a text item into pixels and places them in an output image of the graph. On evaluation
 * the text's fields are read, computeTile draws the glyphs into a kept sample image and marks the
 * damaged area, and compute clears that area and copies the sample in. The text's dirty value
 * steers both steps: 0 skips them, 1 forces a new drawing, and other values reuse the sample if
 * there is one. computeTile has to run first, since compute reads the sample, tiles and damage it
 * leaves and then resets the dirty value. drawFilled goes through the same mask steps on images of
 * its own, without touching the operator's state.
 */
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Null until registerType has filled it in; being a function's static, it is built on first use,
// whatever the order of static initialisation between source files.
kr::Reference<epKernel::EntityType>& textImageTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The pixel image's own channel count wins; the count kept by the Image serves only while it has
// no pixel image.
int channelsOf(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    return pixels.isNull() ? image->getNumChannel() : pixels->getNumChans();
}

}  // namespace

TextToImageOperator::TextToImageOperator() = default;

TextToImageOperator::TextToImageOperator(epKernel::IPFContext& context) : IllustrationOperator(context) {}

TextToImageOperator::~TextToImageOperator() = default;

bool TextToImageOperator::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration, so it must outlive this call.
    static epKernel::Creator<TextToImageOperator> creator;
    if (!epDC::dcRegisterEntityType(textImageTypeRef(), "epIllustration::TextToImageOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    // Only the base's members are stored.
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(8),
                                                     epKernel::eSchemaWritten, textImageTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& TextToImageOperator::type()
{
    return textImageTypeRef().isNull() ? IllustrationOperator::type() : *textImageTypeRef();
}

const epKernel::EntityType& TextToImageOperator::getType() const { return type(); }

TextToImageOperator* TextToImageOperator::getAsTextToImageOperator(epKernel::Entity* entity)
{
    return dynamic_cast<TextToImageOperator*>(entity);
}

kr::Reference<TextToImageOperator> TextToImageOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<TextToImageOperator>();
    return epDC::dcCreateMember<TextToImageOperator>(group, flags);
}

kr::Reference<epKernel::Entity> TextToImageOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void TextToImageOperator::setEnable(bool enable)
{
    // transact runs while m_enabled still holds the old value and modified once it holds the new
    // one; keep the write between them.
    transact(1);
    m_enabled = enable;
    modified(Entity::eVisibility, nullptr);
}

epCommonModel::Point3d* TextToImageOperator::getImageBoundll() const
{
    return epCommonModel::Point3d::getAsPoint3d(
        const_cast<TextToImageOperator*>(this)->getSuccessorByRoleName(names::roleTextToImageOutputBoundLL()));
}

epCommonModel::Point3d* TextToImageOperator::getImageBoundur() const
{
    return epCommonModel::Point3d::getAsPoint3d(
        const_cast<TextToImageOperator*>(this)->getSuccessorByRoleName(names::roleTextToImageOutputBoundUR()));
}

// Only an operator without a group fails. A missing text or output, or fields that can't be read,
// leaves the image as it was and still returns true.
bool TextToImageOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    epKernel::Entity* text = getPredecessorByRoleName(names::roleTextToImageInputText());
    Image* output = Image::getAsImage(getSuccessorByRoleName(names::roleTextToImageOutputImage()));
    TextItemFields fields;
    if (text && output && vectorTextFields(text, fields)) {
        computeTile(output, fields);
        compute(output, text, fields);
    }
    return true;
}

kr::TempReference<ilSmartImage> TextToImageOperator::drawGlyphs(const TextItemFields& text, int channels, ilTile& tile)
{
    kr::TempReference<ilSmartImage> glyphs = QtPaintUtil::createSampleImage(text, tile, channels);
    // The caller's tile is replaced by the one the turned and shifted glyphs cover, so its value
    // counts only after the call; the callers here pass it in unset.
    tile = epImageUtility::imageTransform(kr::TempReference<ilWQMImage>(glyphs.get()), tile, krLinear::Point2(0, 0),
                                          krLinear::Vector2(text.translate[0], text.translate[1]),
                                          krLinear::Vector2(1, 1), text.rotation, 1, 1);
    return glyphs;
}

kr::TempReference<ilSmartImage> TextToImageOperator::drawFilled(const TextItemFields& text, const ilPixel& fill,
                                                                ilTile& tile)
{
    kr::TempReference<ilSmartImage> out(new ilSmartImage(NullPixel));
    kr::TempReference<ilSmartImage> glyphs = drawGlyphs(text, 1, tile);
    // drawGlyphs has already set the tile by now, so a caller gets the placement of hidden text
    // too, along with an image nothing was painted into.
    if (!text.visible || tile.nx <= 0 || tile.ny <= 0)
        return out;
    // The mask as compute writes it, then the fill through it as the text's
    // fill warp paints its region: the same steps give the same pixels.
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    const uint8_t full = 255;
    mask->fillTile(tile.x, tile.y, tile.nx, tile.ny, &full);
    kr::Reference<PaintOps> masking(new PaintOps(kr::TempReference<ilImage>(mask.get()), 1));
    masking->rect_copy(tile.x, tile.y, tile.nx, tile.ny, kr::TempReference<ilImage>(glyphs.get()), tile.x, tile.y,
                       nullptr, 1.0f, 1.0f);
    // Set only after the coverage has been copied, so that the copy runs with the painter's
    // initial blend. The fill that follows turns coverage into the mask: solid glyph pixels end at
    // 0 and bare ones at 255.
    masking->blend_func(BlendFactor(9), BlendFactor(0));
    uint8_t on = 255;
    masking->rect_fill(tile.x, tile.y, tile.nx, tile.ny, &on, nullptr);
    kr::Reference<PaintOps> copy(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
    copy->blend_func(BlendFactor(1), BlendFactor(0));
    // The blend is set on the inner painter, which this one wraps to hold the fill to the glyphs
    // of the mask.
    kr::Reference<MaskingPaintOps> masked(new MaskingPaintOps(copy.get(), mask, 0, 0));
    masked->rect_copy(tile.x, tile.y, tile.nx, tile.ny, kr::TempReference<ilImage>(new ilConstImg(fill)), tile.x,
                      tile.y, nullptr, 1.0f, 1.0f);
    return out;
}

// A dirty value other than 0 or 1 keeps the sample and its tiles and only renews the damage, which
// is enough for compute to clear and copy again.
void TextToImageOperator::computeTile(Image* output, const TextItemFields& text)
{
    if (text.dirty == 0)
        return;
    if (text.dirty == 1 || m_sampleImage.isNull()) {
        ilTile tile;
        m_sampleImage = drawGlyphs(text, channelsOf(output), tile);
        // The old tiles are saved before they are overwritten, so that the place the text leaves
        // is damaged too. Text moving from x 0..100 to 50..150 damages both ranges, and compute
        // can clear the glyphs left in 0..50.
        m_previousImageTiles = m_imageTiles;
        m_imageTiles.setTile(tile);
        epCommonModel::Point3d* ll = getImageBoundll();
        epCommonModel::Point3d* ur = getImageBoundur();
        // Has to be matched by the unsuppress below, so don't return between the two.
        epKernel::TxnHelper::instance().suppress();
        if (ll)
            ll->setPoint(krLinear::Point(tile.x, tile.y, 0));
        // The upper corner is the tile's exclusive edge: x 10 with nx 40 gives 50, one past the
        // last column.
        if (ur)
            ur->setPoint(krLinear::Point(tile.x + tile.nx, tile.y + tile.ny, 0));
        epKernel::TxnHelper::instance().unsuppress();
    }
    output->resetDamageTile();
    ilTileManager damage;
    // Each set adds its own union tile. The previous set is empty after the first drawing and is
    // skipped.
    for (const ilTileManager* t : {&m_previousImageTiles, &m_imageTiles})
        if (!t->isEmpty())
            damage.appendTile(t->getUnionTile());
    output->addDamageTile(damage);
}

void TextToImageOperator::compute(Image* output, epKernel::Entity* textItem, const TextItemFields& text)
{
    if (m_sampleImage.isNull() || text.dirty == 0)
        return;
    // Marks the text as drawn, so later evaluations skip both steps until it is made dirty again.
    // The fields passed in are a copy and keep their old value.
    vectorTextSetDirty(textItem, 0);
    kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
    if (out.isNull())
        return;
    const ilTileManager damage = output->getExpandedDamageTile();
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
    if (channelsOf(output) == 1) {
        // In the mask 255 means no glyph, so hidden text leaves the damaged area at that value and
        // returns.
        const uint8_t full = 255;
        for (const ilTile& t : damage.getTiles())
            out->fillTile(t.x, t.y, t.nx, t.ny, &full);
        if (!text.visible)
            return;
        for (const ilTile& t : m_imageTiles.getTiles())
            painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(m_sampleImage.get()), t.x, t.y, nullptr,
                               1.0f, 1.0f);
        painter->blend_func(BlendFactor(9), BlendFactor(0));
        uint8_t fill = 255;
        // Runs over the glyph tiles, not the damage: over the damage it would turn the cleared 255
        // at the text's old place into 0, as if glyphs stood there.
        for (const ilTile& t : m_imageTiles.getTiles())
            painter->rect_fill(t.x, t.y, t.nx, t.ny, &fill, nullptr);
    } else {
        // Four zero bytes, one empty pixel of the coloured image. No inversion follows here, since
        // the sample already holds the glyphs' colours.
        const uint32_t clear = 0;
        for (const ilTile& t : damage.getTiles())
            out->fillTile(t.x, t.y, t.nx, t.ny, &clear);
        if (!text.visible)
            return;
        for (const ilTile& t : m_imageTiles.getTiles())
            painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(m_sampleImage.get()), t.x, t.y, nullptr,
                               1.0f, 1.0f);
    }
}

void TextToImageOperator::deepCopy(epKernel::CloneContext& context)
{
    IllustrationOperator::deepCopy(context);
    // The sample and tiles are not copied, so a clone has no sample and draws its own at the first
    // evaluation that finds the text dirty.
    if (const auto* source = dynamic_cast<const TextToImageOperator*>(context.getSource()))
        m_enabled = source->m_enabled;
}

kr::Reference<epKernel::Entity> TextToImageOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<TextToImageOperator>(context, epDC::dcCloneOwner(context), &type());
}

}  // namespace epIllustration
