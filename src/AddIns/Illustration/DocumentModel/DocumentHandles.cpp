/*
 * Wraps the document, its layer items, their instances and outline segments in small handle
 * objects that hold an untyped pointer to the model object and narrow it again on each use. A
 * document handle leads to a root folder handle, a folder to instance handles, and an instance to
 * a folder, layer or general handle for the item it shows. When the object is missing or of
 * another kind, getters answer with an empty handle, zero, false or an empty name, and setters do
 * nothing. Code that writes paint pixels calls transactWQMImage first, then copies, then reports
 * the damaged area. A selection is collected point by point in the root folder handle and becomes
 * an outline in the page when it is ended.
 */
#include "AddIns/Illustration/DocumentModel/DocumentHandles.h"

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ColorAdjust.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace dochandle {

// The cast from void is unchecked, so a handle must be made over an entity. Which kind of entity
// it is gets tested here by the getAs call, and callers treat null as "not that kind".
LayerGroupItem* itemOf(void* item) { return LayerGroupItem::getAsLayerGroupItem(static_cast<epKernel::Entity*>(item)); }

RootLayerGroup* rootOf(void* item) { return RootLayerGroup::getAsRootLayerGroup(static_cast<epKernel::Entity*>(item)); }

PaintLayer* paintOf(void* item) { return PaintLayer::getAsPaintLayer(static_cast<epKernel::Entity*>(item)); }

// Callers pass the raw pointer of a local reference that ends when they return, so the handle
// itself has to keep the image alive. A null image gives an empty handle, which lets callers pass
// on a failed lookup untested.
kr::Reference<epIllustrationImage> imageHandle(ilImage* image)
{
    if (!image)
        return kr::Reference<epIllustrationImage>();
    return kr::Reference<epIllustrationImage>(new epIllustrationImage(image));
}

kr::Reference<epLayerInstance> instanceHandle(epKernel::Instance* instance)
{
    return instance ? epLayerInstance::create(instance) : kr::Reference<epLayerInstance>();
}

// The pointer is borrowed from the handle and is good for as long as the handle keeps its image. A
// null handle and a handle without an image both come back as null.
ilImage* rasterOf(epIllustrationImage* image)
{
    return image ? static_cast<ilImage*>(image->getWQMImage()) : nullptr;
}

// Copies the handle's whole image into the paint image at the same place
// and damages what it covered.
void copyIntoPaintImage(PaintLayer* layer, epIllustrationImage* handle)
{
    ilImage* source = rasterOf(handle);
    Image* image = layer ? layer->getPaintImg() : nullptr;
    if (!source || !image)
        return;
    // The transaction is told before the first write, so that it can take the state the pixels
    // had. Both null checks come earlier, so a call that can copy nothing for lack of a source or
    // paint image never touches the transaction.
    image->transactWQMImage();
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    if (pixels.isNull())
        return;
    // The area starts at the origin and is one slice deep: an 800 by 600 source replaces columns 0
    // to 799 and rows 0 to 599. Paint outside that rectangle stays as it was.
    const ilTile area(0, 0, 0, source->getWidth(), source->getHeight(), 1);
    pixels->copyTile3D(area.x, area.y, 0, area.nx, area.ny, 1, source, area.x, area.y, 0);
    image->addDamageTile(ilTileManager(area));
}

// A tile needs a positive extent in all three directions, so a 100 by 50 tile with nz 0 still
// counts as empty.
bool nonEmpty(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

// The active paint layer's pixels at zoom 1 over the canvas, keeping only
// what the page's selection selects when it selects anything.
kr::TempReference<ilSmartImage> activeCopy(RootLayerGroup* root, ilTile& bounds)
{
    // A root whose active layer is not a paint layer gives an empty result. In that case bounds is
    // not written, so callers set it to an empty tile beforehand.
    PaintLayer* layer = root ? PaintLayer::getPaintLayer(root->getActiveLayer()) : nullptr;
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!layer || !canvas)
        return kr::TempReference<ilSmartImage>();
    kr::TempReference<ilWQMImage> rendered =
        layer->renderedCopy(ilTile(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1));
    if (rendered.isNull())
        return kr::TempReference<ilSmartImage>();
    bounds = rendered->getBounds();
    kr::TempReference<ilSmartImage> copy(new ilSmartImage(rendered.get(), 0, 0, 0, -1));
    MaskImage* mask = root->getMask();
    kr::TempReference<ilWQMImage> selection = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // A missing selection, or one with empty bounds, means that nothing is selected; the copy then
    // keeps the whole layer instead of being erased.
    if (!selection.isNull() && nonEmpty(selection->getBounds()) && nonEmpty(bounds)) {
        // The selection keeps its selected pixels (255), as the page's own
        // copy of the active layer does.
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(copy.get()), 1));
        // The result is the copy's pixel times the selection's alpha, with nothing added from the
        // selection itself. A value of 200 stays 200 where the mask is 255, becomes about 100
        // where it is 128 and 0 where it is 0. The blend must be set before rect_copy, which draws
        // with it.
        painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
        painter->rect_copy(bounds.x, bounds.y, bounds.nx, bounds.ny, kr::TempReference<ilImage>(selection.get()),
                           bounds.x, bounds.y, nullptr, 1.0f, 1.0f);
    }
    return copy;
}

}  // namespace dochandle

using namespace dochandle;

// ---- document ----

epIllustrationDoc::epIllustrationDoc(Illustration* document) : m_document(document) {}

epIllustrationDoc::~epIllustrationDoc() = default;

// Adds no layers of its own: unlike the overload that takes an image, it does not call
// createDefaultLayers.
kr::Reference<epIllustrationDoc> epIllustrationDoc::create()
{
    kr::Reference<Illustration> made = Illustration::create(2);
    if (made.isNull())
        return kr::Reference<epIllustrationDoc>();
    return kr::Reference<epIllustrationDoc>(new epIllustrationDoc(made.get()));
}

// The image is looked up before a document is made, so an empty handle costs nothing. The local
// reference ends on return, and the new handle's m_document is what then holds the document.
kr::Reference<epIllustrationDoc> epIllustrationDoc::create(epIllustrationImage* image)
{
    ilImage* source = rasterOf(image);
    kr::Reference<Illustration> made = source ? Illustration::create(2) : kr::Reference<Illustration>();
    RootLayerGroup* root = made.isNull() ? nullptr : made->getRootLayerGroup();
    if (!root)
        return kr::Reference<epIllustrationDoc>();
    // The instance returned here receives the image. If it does not show a paint layer, the copy
    // below does nothing and the document is still returned, without the picture.
    epKernel::Instance* layer = root->createDefaultLayers(true, false);
    // The canvas takes the image's size before the pixels are copied in, so the picture fills the
    // page exactly.
    made->setSize(source->getWidth(), source->getHeight());
    copyIntoPaintImage(PaintLayer::getPaintLayer(layer), image);
    return kr::Reference<epIllustrationDoc>(new epIllustrationDoc(made.get()));
}

kr::Reference<epIllustrationDoc> epIllustrationDoc::getAsIllustrationDoc(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    if (!illustration)
        return kr::Reference<epIllustrationDoc>();
    return kr::Reference<epIllustrationDoc>(new epIllustrationDoc(illustration));
}

// The pointer is borrowed and goes out untyped, the form in which createRootLayerGroup takes its
// document.
void* epIllustrationDoc::getIllustration() const { return m_document.get(); }

kr::Reference<epRootLayerFolder> epIllustrationDoc::getActiveRootLayerGroup() const
{
    Illustration* illustration = Illustration::getAsIllustration(m_document.get());
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? epRootLayerFolder::create(root) : kr::Reference<epRootLayerFolder>();
}

// ---- any layer item ----

epLayerGeneralData::~epLayerGeneralData() = default;

// No check is made on the item, so a non-empty handle does not prove that it has a usable layer
// item behind it; each method finds that out for itself.
kr::Reference<epLayerGeneralData> epLayerGeneralData::create(void* item)
{
    return kr::Reference<epLayerGeneralData>(new epLayerGeneralData(item));
}

// 0.0 is also the answer when there is no layer item, so a caller cannot tell that case from a
// fully transparent layer.
double epLayerGeneralData::getOpacity() const
{
    LayerGroupItem* item = itemOf(m_item);
    return item ? item->getOpacity() : 0.0;
}

void epLayerGeneralData::setOpacity(double opacity)
{
    if (LayerGroupItem* item = itemOf(m_item))
        item->setOpacity(opacity);
}

bool epLayerGeneralData::getVisibility() const
{
    LayerGroupItem* item = itemOf(m_item);
    return item && item->getVisibility();
}

void epLayerGeneralData::setVisibility(bool visible)
{
    if (LayerGroupItem* item = itemOf(m_item))
        item->setVisibility(visible);
}

bool epLayerGeneralData::getLockState() const
{
    LayerGroupItem* item = itemOf(m_item);
    return item && item->getLockState();
}

void epLayerGeneralData::setLockState(bool locked)
{
    if (LayerGroupItem* item = itemOf(m_item))
        item->setLockState(locked);
}

// The picture covers the canvas from the origin, not just the painted part, so its pixel positions
// match page positions. Without a canvas size there is no area to render and the handle is empty.
kr::Reference<epIllustrationImage> epLayerGeneralData::getImage() const
{
    LayerGroupItem* item = itemOf(m_item);
    int width = 0, height = 0;
    if (!item || !illustrationCanvasSize(*item, width, height))
        return kr::Reference<epIllustrationImage>();
    kr::TempReference<ilWQMImage> pixels = item->renderedCopy(ilTile(0, 0, 0, width, height, 1));
    return imageHandle(pixels.get());
}

kr::Reference<epIllustrationImage> epLayerGeneralData::getPreview(int width, int height) const
{
    LayerGroupItem* item = itemOf(m_item);
    kr::TempReference<ilImage> preview = item ? item->getPreview(width, height) : kr::TempReference<ilImage>();
    return imageHandle(preview.get());
}

void* epLayerGeneralData::getIllustration() const
{
    LayerGroupItem* item = itemOf(m_item);
    return item ? item->getDocument() : nullptr;
}

// ---- layers ----

epLayer::~epLayer() = default;

kr::Reference<epLayer> epLayer::create(void* item) { return kr::Reference<epLayer>(new epLayer(item)); }

// The test is on the class of the handle, not on the item behind it. A handle from
// getLayerGeneralData is a plain epLayerGeneralData, so it gives null here even when its item is a
// layer; epLayerInstance::getLayer gives one that passes.
epLayer* epLayer::getAsLayer(epLayerGeneralData* handle) { return dynamic_cast<epLayer*>(handle); }

// Acts on paint layers alone; the empty reference means that no mask limits the clearing.
void epLayer::clear()
{
    if (PaintLayer* layer = paintOf(getLayerGroupItem()))
        layer->clear(kr::TempReference<ilWQMImage>());
}

void epLayer::setImage(epIllustrationImage* image) { copyIntoPaintImage(paintOf(getLayerGroupItem()), image); }

namespace dochandle {

// Takes the first colour replace filter in the operator's order. If a layer has two, the second is
// never reached through this function.
ColorReplaceEffectFilter* colourReplaceOf(LayerGroupItem* item)
{
    EffectOperator* effects = item ? item->getEffectOperator() : nullptr;
    if (!effects)
        return nullptr;
    for (EffectFilter* filter : effects->getFilters())
        if (auto* replace = dynamic_cast<ColorReplaceEffectFilter*>(filter))
            return replace;
    return nullptr;
}

}  // namespace dochandle

// Switches on a filter the layer already has and does not add one. Together with endLayerEffect it
// flips the enabled flag and leaves the paint pixels alone, whereas replaceHSLColor rewrites them.
void epLayer::startLayerEffect()
{
    if (ColorReplaceEffectFilter* filter = colourReplaceOf(itemOf(getLayerGroupItem())))
        filter->setEnabled(true);
}

void epLayer::endLayerEffect()
{
    if (ColorReplaceEffectFilter* filter = colourReplaceOf(itemOf(getLayerGroupItem())))
        filter->setEnabled(false);
}

// Each array that is given must hold eight floats, because its first four and its last four are
// passed on as two separate pointers. A null array turns its channel off. The change is worked out
// in a separate image and written back to the layer once it has succeeded.
void epLayer::replaceHSLColor(const float* hue, const float* saturation, const float* lightness)
{
    PaintLayer* layer = paintOf(getLayerGroupItem());
    Image* image = layer ? layer->getPaintImg() : nullptr;
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return;
    // Stands in for a null array so that the pointer and the pointer plus 4 both stay valid. Its
    // zeros go along with a false flag for that channel.
    static const float none[8] = {};
    const float* h = hue ? hue : none;
    const float* s = saturation ? saturation : none;
    const float* l = lightness ? lightness : none;
    ColorAdjustParm parm;
    parm.SetAdjustType(ColorAdjustParm::ColorReplace);
    parm.SetColorReplaceParm(false, false, hue != nullptr, h, h + 4, saturation != nullptr, s, s + 4,
                             lightness != nullptr, l, l + 4);
    // Comes before getBounds so that the bounds are read after any shrinking and the work image is
    // no larger than it needs to be.
    smart->ForceShrinkAttempt(false);
    const ilTile bounds = smart->getBounds();
    if (!nonEmpty(bounds))
        return;
    kr::TempReference<ilColorAdjustImg> work(
        new ilColorAdjustImg(ilSize(bounds.nx, bounds.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    // Moves the layer's area to the origin of the work image. With bounds at (40, 10), layer pixel
    // (40, 10) becomes work pixel (0, 0); the copy after the adjustment undoes the same shift.
    work->copyTile3D(0, 0, 0, bounds.nx, bounds.ny, 1, smart, bounds.x, bounds.y, 0);
    // A failed adjustment leaves here before the transaction and the layer are touched, so the old
    // pixels stay and no damage is reported.
    if (work->ColorAdjust(&parm, nullptr) != ilStatusOk)
        return;
    image->transactWQMImage();
    smart->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, work.get(), 0, 0, 0);
    image->addDamageTile(ilTileManager(bounds));
}

// ---- instances and line segments ----

epLayerInstance::~epLayerInstance() = default;

kr::Reference<epLayerInstance> epLayerInstance::create(void* instance)
{
    return kr::Reference<epLayerInstance>(new epLayerInstance(instance));
}

namespace dochandle {

// Goes from the instance, which places an item in a group, to the item it shows. The void pointer
// is taken for an Instance unchecked, so an entity pointer must not be passed in its place.
LayerGroupItem* shownBy(void* instance)
{
    return LayerGroupItem::getLayerGroupItem(static_cast<epKernel::Instance*>(instance));
}

}  // namespace dochandle

// The name is stored on the item, not on the instance, so a second instance showing the same item
// would read the same name.
void epLayerInstance::setName(krString::IString& name)
{
    if (LayerGroupItem* item = shownBy(m_instance))
        item->setDisplayName(name, -1, true);
}

krString::IString epLayerInstance::getName() const
{
    LayerGroupItem* item = shownBy(m_instance);
    return item ? item->getDisplayName() : krString::IString();
}

// Gives a handle when the shown item is a group and an empty one otherwise. Trying this and then
// getLayer tells a caller which kind of item the instance shows.
kr::Reference<epLayerFolder> epLayerInstance::getLayerFolder() const
{
    LayerGroupItem* item = shownBy(m_instance);
    return LayerGroup::getAsLayerGroup(item) ? epLayerFolder::create(item) : kr::Reference<epLayerFolder>();
}

kr::Reference<epLayer> epLayerInstance::getLayer() const
{
    LayerGroupItem* item = shownBy(m_instance);
    return Layer::getAsLayer(item) ? epLayer::create(item) : kr::Reference<epLayer>();
}

kr::Reference<epLayerGeneralData> epLayerInstance::getLayerGeneralData() const
{
    LayerGroupItem* item = shownBy(m_instance);
    return item ? epLayerGeneralData::create(item) : kr::Reference<epLayerGeneralData>();
}

epLineSegments::~epLineSegments() = default;

kr::Reference<epLineSegments> epLineSegments::create(void* lineSegments)
{
    return kr::Reference<epLineSegments>(new epLineSegments(lineSegments));
}

// ---- folders ----

epLayerFolder::~epLayerFolder() = default;

kr::Reference<epLayerFolder> epLayerFolder::create(void* item)
{
    return kr::Reference<epLayerFolder>(new epLayerFolder(item));
}

// As in getAsLayer, the handle's own class decides. An epRootLayerFolder passes because it derives
// from epLayerFolder.
epLayerFolder* epLayerFolder::getAsLayerFolder(epLayerGeneralData* handle)
{
    return dynamic_cast<epLayerFolder*>(handle);
}

namespace dochandle {

LayerGroup* folderOf(void* item) { return LayerGroup::getAsLayerGroup(static_cast<epKernel::Entity*>(item)); }

}  // namespace dochandle

int epLayerFolder::getLayerCount() const
{
    LayerGroup* folder = folderOf(getLayerGroupItem());
    return folder ? folder->hasNumOfLayerGroupItem() : 0;
}

// The child list is fetched anew on each call, so an index holds until the folder's children
// change. With three children, 0 to 2 give handles, while -1 and 3 give empty ones.
kr::Reference<epLayerInstance> epLayerFolder::getLayerInstanceByIndex(int i) const
{
    LayerGroup* folder = folderOf(getLayerGroupItem());
    if (!folder || i < 0)
        return kr::Reference<epLayerInstance>();
    const kr::vector<epKernel::Instance*> children = folder->getChildren(false, false);
    return i < children.size() ? instanceHandle(children[i]) : kr::Reference<epLayerInstance>();
}

kr::Reference<epLayerInstance> epLayerFolder::addLayer(bool paint)
{
    LayerGroup* folder = folderOf(getLayerGroupItem());
    if (!folder)
        return kr::Reference<epLayerInstance>();
    // The new layer goes one place after the active layer in this folder's order: if the active
    // layer has order 3, the new one is created at 4.
    const int at = folder->getOrderValue(illustrationActiveLayer(folder->getDocument())) + 1;
    epKernel::Instance* made = paint ? folder->createPaintLayer(at, eChannelModeColor)
                                     : folder->createVectorLayer(at, eChannelModeColor);
    if (made)
        rootLayerGroupSetSelectedLayer(folder->getDocument(), made);
    return instanceHandle(made);
}

// The folder serves to find the document; the layer itself is created in the document's root
// group, even when this handle stands for a nested folder. A missing image is refused before
// anything is created.
kr::Reference<epLayerInstance> epLayerFolder::addLayer(epIllustrationImage* image)
{
    LayerGroup* folder = folderOf(getLayerGroupItem());
    LayerGroup* root = folder ? illustrationRootLayerGroup(folder->getDocument()) : nullptr;
    ilImage* source = rasterOf(image);
    if (!root || !source)
        return kr::Reference<epLayerInstance>();
    epKernel::Instance* made = root->createPaintLayer(-1, eChannelModeColor);
    PaintLayer* layer = PaintLayer::getPaintLayer(made);
    if (!layer)
        return kr::Reference<epLayerInstance>();
    // Selection comes before the pixel copy, so the new layer ends up selected even if there turns
    // out to be nothing to copy.
    rootLayerGroupSetSelectedLayer(root->getDocument(), made);
    Image* paint = layer->getPaintImg();
    kr::TempReference<ilWQMImage> pixels = paint ? paint->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // The whole of the handle's image, at the same place.
    const ilTile bounds(0, 0, 0, source->getWidth(), source->getHeight(), 1);
    // A source with zero width or height skips the copy, and the caller still gets the new, blank
    // layer.
    if (!pixels.isNull() && nonEmpty(bounds)) {
        paint->transactWQMImage();
        pixels->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, source, bounds.x, bounds.y, 0);
        paint->addDamageTile(ilTileManager(bounds));
    }
    return instanceHandle(made);
}

// The result wraps whatever instance deleteItem hands back and is empty when that is null. The
// handle passed in is not changed, so it still refers to the removed instance and should be
// dropped by the caller.
kr::Reference<epLayerInstance> epLayerFolder::deleteLayer(epLayerInstance* instance)
{
    LayerGroup* folder = folderOf(getLayerGroupItem());
    if (!folder || !instance)
        return kr::Reference<epLayerInstance>();
    auto* shown = static_cast<epKernel::Instance*>(instance->getKernelInstance());
    return instanceHandle(folder->deleteItem(shown, true, true));
}

// ---- page root ----

epRootLayerFolder::epRootLayerFolder(void* item) : epLayerFolder(item) {}

epRootLayerFolder::~epRootLayerFolder() = default;

kr::Reference<epRootLayerFolder> epRootLayerFolder::create(void* item)
{
    return kr::Reference<epRootLayerFolder>(new epRootLayerFolder(item));
}

// Anything other than an Illustration gives an empty handle, as does a root that could not be
// created.
kr::Reference<epRootLayerFolder> epRootLayerFolder::createRootLayerGroup(void* illustration)
{
    Illustration* document = Illustration::getAsIllustration(static_cast<epKernel::Entity*>(illustration));
    kr::Reference<RootLayerGroup> made = document ? RootLayerGroup::create(document, 6) : kr::Reference<RootLayerGroup>();
    return made.isNull() ? kr::Reference<epRootLayerFolder>() : create(made.get());
}

void epRootLayerFolder::setSize(int width, int height)
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    if (Canvas* canvas = root ? root->getCanvas() : nullptr)
        canvas->setSize(width, height);
}

// Both outputs are written on every path, and 0 by 0 means that there is no canvas.
void epRootLayerFolder::getSize(int& width, int& height) const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    width = canvas ? canvas->getSizeX() : 0;
    height = canvas ? canvas->getSizeY() : 0;
}

void epRootLayerFolder::setBackgroundColor(unsigned colour)
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    if (BackgroundLayer* paper = root ? root->getBackgroundLayer() : nullptr)
        paper->setBackgroundColor(colour);
}

// 0 is returned both for a missing background layer and for a colour whose value is 0.
unsigned epRootLayerFolder::getBackgroundColor() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    BackgroundLayer* paper = root ? root->getBackgroundLayer() : nullptr;
    return paper ? paper->getBackgroundColor() : 0u;
}

kr::Reference<epLayerInstance> epRootLayerFolder::getBackgroundInstance() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    return instanceHandle(root ? root->getBackgroundInstance() : nullptr);
}

// The given instance replaces the current selection instead of joining it. A null handle leaves
// the selection as it is, so this cannot be used to deselect.
void epRootLayerFolder::setActive(epLayerInstance* instance)
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    if (root && instance)
        root->setSelectedLayer(static_cast<epKernel::Instance*>(instance->getKernelInstance()), true, eSetReplace,
                               LayerGroup::eBuildNow);
}

kr::Reference<epLayerInstance> epRootLayerFolder::getActive() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    return instanceHandle(root ? root->getActiveLayer() : nullptr);
}

// Wraps the background layer's output image as it stands; unlike getImage, nothing is rendered
// here.
kr::Reference<epIllustrationImage> epRootLayerFolder::getBackgroundTexture() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    BackgroundLayer* paper = root ? root->getBackgroundLayer() : nullptr;
    Image* output = paper ? paper->getOutputImage() : nullptr;
    kr::TempReference<ilWQMImage> pixels = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    return imageHandle(pixels.get());
}

// Paints into a fresh image of canvas size, first the base colour and then the visible layers. A
// canvas narrower or lower than one pixel gives an empty handle, since no image could be made for
// it.
kr::Reference<epIllustrationImage> epRootLayerFolder::compositeVisibleLayers(bool withBackground) const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas || canvas->getSizeX() < 1 || canvas->getSizeY() < 1)
        return kr::Reference<epIllustrationImage>();
    const int w = canvas->getSizeX();
    const int h = canvas->getSizeY();
    kr::TempReference<ilZTMemoryImg> image(new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved));
    {
        // The painter lives in this inner block so that it is released before the finished image
        // is wrapped and handed out.
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(image.get()), 1));
        uint32_t colour = withBackground ? root->paperColour() : 0u;
        // One and Zero make the fill overwrite what is there. With blending by alpha, the fill
        // with colour 0 used when there is no background would change nothing and leave the old
        // memory contents in place.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_fill(0, 0, w, h, &colour, nullptr);
        root->layVisibleLayersOver(*painter, withBackground);
    }
    return imageHandle(image.get());
}

// The exported picture includes the paper. False covers both a page that could not be composited
// and a file that could not be written.
bool epRootLayerFolder::exportImage(const krString::IString& path) const
{
    kr::Reference<epIllustrationImage> composite = compositeVisibleLayers(true);
    return !composite.isNull() && composite->exportImage(path);
}

kr::Reference<epIllustrationImage> epRootLayerFolder::getMaskImage() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    MaskImage* mask = root ? root->getMask() : nullptr;
    kr::TempReference<ilWQMImage> pixels = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    return imageHandle(pixels.get());
}

kr::Reference<epLineSegments> epRootLayerFolder::getMaskingLineSegments() const
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    LineSegments* segments = root ? root->getMaskLineSegments() : nullptr;
    return segments ? epLineSegments::create(segments) : kr::Reference<epLineSegments>();
}

// The points are kept in this handle and not in the page, so start, add and end must be called on
// the same handle; getActiveRootLayerGroup makes a new one each time. The edges of the previous
// selection stay readable until endMakingSelection replaces them.
void epRootLayerFolder::startMakingSelection(eModifyMode mode)
{
    m_given.clear();
    m_polygon.clear();
    m_mode = mode;
}

void epRootLayerFolder::addSelectionPoint(const krLinear::Point2& point)
{
    // Drops a point equal to the one just before it, which would make an edge of zero length. The
    // sequence A, A, B, A is stored as A, B, A, since a return to an earlier point is allowed.
    if (!m_given.empty() && m_given.back() == point)
        return;
    m_given.push_back(point);
    m_polygon.push_back(point);
}

// The reference points into this handle: it must not outlive the handle, and the next successful
// endMakingSelection rewrites its contents.
const kr::vector<SequencePoint>& epRootLayerFolder::getSelectionEdges() const { return m_edges; }

// Turns the collected points into a closed polygon, rasterizes it and stores the outline of the
// result. Fewer than three points enclose no area, so the call returns before anything is cleared
// and the earlier outline and edges survive.
void epRootLayerFolder::endMakingSelection()
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    LineSegments* segments = root ? root->getMaskLineSegments() : nullptr;
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (m_polygon.size() <= 2 || !segments || !canvas)
        return;
    segments->clearLineSegs();
    m_edges.clear();
    const int n = static_cast<int>(m_polygon.size());
    for (int i = 0; i < n; ++i) {
        const krLinear::Point2& p = m_polygon[i];
        // The modulo joins the last point to the first. For (0,0), (10,0), (10,5) the steps are
        // (10,0), (0,5) and (-10,-5); at i = 2 the next index is 3 % 3 = 0, and the steps add up
        // to zero.
        const krLinear::Point2& q = m_polygon[(i + 1) % n];
        SequencePoint edge;
        edge.x = p[0];
        edge.y = p[1];
        edge.dx = q[0] - p[0];
        edge.dy = q[1] - p[1];
        m_edges.push_back(edge);
    }
    // A work image for this call alone. The page keeps the outline traced from it, and the pixels
    // go when the function returns.
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    {
        SelectionMaskGenerator generator(mask);
        generator.generateImage(m_edges);
    }
    // The bounds are read after the generator has drawn, because before that the mask has no
    // selected area to trace.
    ImageToLineSegsConvertor convertor(mask, mask->getBounds());
    segments->setLineSegsList(convertor.doConvert(canvas->getSizeX(), canvas->getSizeY(), false));
}

void epRootLayerFolder::duplicateActiveLayer()
{
    RootLayerGroup* root = rootOf(getLayerGroupItem());
    ilTile bounds(0, 0, 0, 0, 0, 1);
    // The copy is taken before the new layer is created and selected, while the active layer is
    // still the one to duplicate. It is already cut to the page's selection, if there is one.
    kr::TempReference<ilSmartImage> copy = activeCopy(root, bounds);
    if (copy.isNull())
        return;
    epKernel::Instance* made = root->createPaintLayer(-1, eChannelModeColor);
    PaintLayer* layer = PaintLayer::getPaintLayer(made);
    Image* paint = layer ? layer->getPaintImg() : nullptr;
    if (!paint)
        return;
    root->setSelectedLayer(made, true, eSetReplace, LayerGroup::eBuildNow);
    kr::TempReference<ilWQMImage> pixels = paint->getWQMImage(false);
    // With nothing to copy, the new layer remains in the page, blank and selected.
    if (pixels.isNull() || !nonEmpty(bounds))
        return;
    paint->transactWQMImage();
    // Source and target use the same coordinates, so the duplicate lies exactly over the original.
    pixels->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, copy.get(), bounds.x, bounds.y, 0);
    paint->addDamageTile(ilTileManager(bounds));
}

// Gives the same cut copy as duplicateActiveLayer but leaves the page as it is. The bounds are
// needed for the call and then dropped.
kr::Reference<epIllustrationImage> epRootLayerFolder::duplicateActiveImage() const
{
    ilTile bounds(0, 0, 0, 0, 0, 1);
    kr::TempReference<ilSmartImage> copy = activeCopy(rootOf(getLayerGroupItem()), bounds);
    return imageHandle(copy.get());
}

}  // namespace epIllustration
