/*
 * Keeps a page's background: a colour, an optional paper texture and the image drawn from them.
 * Setters compare, call transact, write the field and mark the canvas dirty; those that affect the
 * picture also rebuild it through refreshTextureImg. That image is a child entity found by its key
 * name, and it heads the layer's operator chain. Undo and redo swap the fields with a transaction
 * state and then run txnModify, which rebuilds the image. The colour scaled by opacity and the
 * texture image are derived, so they are worked out again after a document is read.
 */
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include <sys/stat.h>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// A function-local static is built on first use, so type lookups work whatever the order in which
// other files' statics are set up. It stays null until registerType runs.
kr::Reference<epKernel::EntityType>& backgroundTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// stat follows symbolic links, so a link to a regular file passes, while a directory, a pipe, a
// missing file or a null path gives false.
bool isRegularFile(const krString::IString& name)
{
    const char* path = name.asUTF8();
    struct stat info;
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Null when the entity is not in an Illustration, so callers test the result before using it.
RootLayerGroup* documentRoot(const epKernel::Entity* entity)
{
    Illustration* document = Illustration::getAsIllustration(entity->getDocument());
    return document ? document->getRootLayerGroup() : nullptr;
}

}  // namespace

struct BackgroundLayerSchema {
    // The quoted strings name the stored members and differ from the C++ field names, so renaming
    // a field is harmless but changing a string breaks the match with documents already written.
    // m_colourWithAlpha is not listed here, which is why doPostRestoreUpdate computes it again.
    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        // Obsolete members stay described because doPostRestoreUpdate still takes the canvas size
        // of revision 1 documents from m_obsSizeX and m_obsSizeY.
        const int obsolete = flags | epKernel::kMemberObsolete;
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, t, true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        r1->addExplicitMemDesc("m_BackgroundLayerName", "String", int64_t(offsetof(BackgroundLayer, m_name)), -1,
                               flags);
        r1->addExplicitMemDesc("m_obsSizeX", "Int", int64_t(offsetof(BackgroundLayer, m_obsSizeX)), -1, obsolete);
        r1->addExplicitMemDesc("m_obsSizeY", "Int", int64_t(offsetof(BackgroundLayer, m_obsSizeY)), -1, obsolete);
        r1->addExplicitMemDesc("m_obsResolution", "Int", int64_t(offsetof(BackgroundLayer, m_obsResolution)), -1,
                               obsolete);
        r1->addExplicitMemDesc("m_BackgroundColor", "UInt", int64_t(offsetof(BackgroundLayer, m_colour)), -1, flags);
        r1->addExplicitMemDesc("m_textureType", "Int", int64_t(offsetof(BackgroundLayer, m_textureType)), -1, flags);
        r1->addExplicitMemDesc("m_enableTexture", "Bool", int64_t(offsetof(BackgroundLayer, m_textureEnabled)), -1,
                               flags);
        r1->addExplicitMemDesc("m_textureName", "String", int64_t(offsetof(BackgroundLayer, m_textureName)), -1,
                               flags);
#pragma GCC diagnostic pop
        epKernel::MemberDescHelper::registerEntitySchema(2, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t,
                                                         false);
    }
};

// ---- undo state ----

kr::Reference<epKernel::ITxnState> BackgroundLayer::BackgroundLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new BackgroundLayerTxnState());
}

BackgroundLayer::BackgroundLayerTxnState::~BackgroundLayerTxnState() = default;

bool BackgroundLayer::BackgroundLayerTxnState::cache(void* object, ETxnStateType type)
{
    if (!LayerTxnState::cache(object, type))
        return false;
    // The void pointer is taken to be a TransactedObject, so it is cast back to that base first.
    // Casting straight to BackgroundLayer could give a wrong address if the base does not sit at
    // offset zero.
    auto* layer = static_cast<BackgroundLayer*>(static_cast<epKernel::TransactedObject*>(object));
    m_name = layer->m_name;
    m_colour = layer->m_colour;
    m_colourWithAlpha = layer->m_colourWithAlpha;
    m_textureType = layer->m_textureType;
    m_textureEnabled = layer->m_textureEnabled;
    m_textureName = layer->m_textureName;
    return true;
}

// Swaps rather than copies: afterwards the state holds the values the layer had, so the same state
// can serve the opposite direction. Returns true without touching the layer when the status and
// type call for no restore.
bool BackgroundLayer::BackgroundLayerTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!LayerTxnState::restore(object, status, type))
        return false;
    auto* layer = static_cast<BackgroundLayer*>(static_cast<epKernel::TransactedObject*>(object));
    // Taken before the swaps and used after them. A difference in the name, the texture name or
    // the alpha colour alone does not count as a change here.
    const bool changed = m_colour != layer->m_colour || m_textureType != layer->m_textureType ||
                         m_textureEnabled != layer->m_textureEnabled;
    std::swap(m_colour, layer->m_colour);
    std::swap(m_textureType, layer->m_textureType);
    std::swap(m_textureEnabled, layer->m_textureEnabled);
    // After the swap the two sides hold the old and new type, so they differ exactly when the type
    // changed. It must be set before txnModify below, which reads it through textureTypeChanged.
    m_textureTypeChanged = m_textureType != layer->m_textureType;
    if (changed) {
        layer->setDirty(0);
        layer->txnModify();
    }
    std::swap(m_colourWithAlpha, layer->m_colourWithAlpha);
    std::swap(m_name, layer->m_name);
    std::swap(m_textureName, layer->m_textureName);
    return true;
}

// ---- construction and type ----

BackgroundLayer::BackgroundLayer() { defineTxnStateCreator(&BackgroundLayerTxnState::create); }

BackgroundLayer::BackgroundLayer(epKernel::IPFContext& context) : Layer(context)
{
    defineTxnStateCreator(&BackgroundLayerTxnState::create);
    setTransactable(true);
}

BackgroundLayer::~BackgroundLayer() = default;

bool BackgroundLayer::registerType(epKernel::AddIn* addIn)
{
    // The type is given this creator's address, so it is static to outlive the call.
    static epKernel::SummaryCreator<BackgroundLayer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("BackgroundLayer", addIn, "Layer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A failed registration keeps the type already held, if there is one. With none held, the new
    // type is still stored and given its schema, yet the result is false.
    if (!registered && !backgroundTypeRef().isNull())
        return false;
    backgroundTypeRef() = made;
    BackgroundLayerSchema::add(made.get());
    return registered;
}

// Before registration this falls back to the Layer type, so the reference is valid at any time.
const epKernel::EntityType& BackgroundLayer::type()
{
    return backgroundTypeRef().isNull() ? Layer::type() : *backgroundTypeRef();
}

const epKernel::EntityType& BackgroundLayer::getType() const { return type(); }

BackgroundLayer* BackgroundLayer::getAsBackgroundLayer(epKernel::Entity* entity)
{
    return dynamic_cast<BackgroundLayer*>(entity);
}

BackgroundLayer* BackgroundLayer::getBackgroundLayer(epKernel::Instance* instance)
{
    return instance ? getAsBackgroundLayer(instance->getGroupIfBound()) : nullptr;
}

// Returns a null reference if the owner does not allow this type. The layer joins its owner before
// the operator chain is built, and only flags with bit 2 set, such as 2 or 6, make it transactable
// here.
kr::Reference<BackgroundLayer> BackgroundLayer::create(epKernel::Group* owner, int flags)
{
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<BackgroundLayer>();
    kr::Reference<BackgroundLayer> made(new BackgroundLayer());
    if (owner)
        owner->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->createOperatorChain(nullptr);
    return made;
}

// The group argument is ignored: the layer is made without an owner, so the allowed-type test in
// create does not apply.
kr::Reference<epKernel::Entity> BackgroundLayer::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

// Ignores the image passed in and starts the chain from its own texture. The texture must be named
// before the lookup in the last line, since getBackgroundTexture finds it by that key alone.
Image* BackgroundLayer::createOperatorChain(Image*)
{
    kr::Reference<Image> texture = Image::create(this, 6);
    if (!texture.isNull())
        texture->setName(memberKeyName(names::backgroundLayerTexture()), -1);
    return Layer::createOperatorChain(getBackgroundTexture());
}

Image* BackgroundLayer::getBackgroundTexture() const
{
    return Image::getAsImage(getEntity(epKernel::EntityKey(memberKeyName(names::backgroundLayerTexture()))));
}

// ---- attributes ----

void BackgroundLayer::setDirty(int kind)
{
    // The canvas is flagged only if the document has a root group and a canvas; the appearance
    // change is reported either way.
    if (RootLayerGroup* root = documentRoot(this))
        if (Canvas* canvas = root->getCanvas())
            canvas->setDirtyFlags(static_cast<EModification>(kind));
    modified(eAppearance, nullptr);
}

void BackgroundLayer::setBackgroundColor(uint32_t colour)
{
    if (colour == m_colour)
        return;
    // transact comes before the write so that the undo state can take the old colour. An equal
    // colour has already returned, and so opens no change.
    transact(1);
    m_colour = colour;
    updateBackGroundColorWithAlpha();
    setDirty(0);
}

void BackgroundLayer::setTextureType(const ETextureType& textureType)
{
    if (textureType == m_textureType)
        return;
    transact(1);
    m_textureType = textureType;
    // The refresh reads m_textureType, so it has to follow the assignment.
    refreshTextureImg();
    setDirty(0);
}

void BackgroundLayer::enableTexture(bool on)
{
    if (on == m_textureEnabled)
        return;
    transact(1);
    m_textureEnabled = on;
    refreshTextureImg();
    setDirty(0);
}

// Only stores the name; no picture is loaded here. The name matters for type 7 alone and is read
// at the next refreshTextureImg, so set it before switching to type 7 with setTextureType.
void BackgroundLayer::setTextureName(const krString::IString& name)
{
    if (name == m_textureName)
        return;
    transact(1);
    m_textureName = name;
}

void BackgroundLayer::setOpacity(double opacity)
{
    Layer::setOpacity(opacity);
    // Must follow the base call, because the scaled colour is computed from getOpacity.
    updateBackGroundColorWithAlpha();
    setDirty(0);
}

void BackgroundLayer::setVisibility(bool visible)
{
    Layer::setVisibility(visible);
    setDirty(0);
    epKernel::TxnHelper& helper = epKernel::TxnHelper::instance();
    // Hiding or showing swaps the texture image for the checkerboard or back. That image follows
    // from the layer's fields, so its replacement is kept out of the transaction; suppress and
    // unsuppress must stay paired.
    helper.suppress();
    refreshTextureImg();
    helper.unsuppress();
}

void BackgroundLayer::updateBackGroundColorWithAlpha()
{
    const double scaled = getOpacity() * 255.0;
    const uint8_t a = static_cast<uint8_t>(static_cast<int>(std::round(scaled)) & 0xFF);
    uint32_t pixel = m_colour;
    kr::TempReference<ilSmartImage> one(new ilSmartImage(ilPixel(ilTypeUChar, 4, &pixel)));
    {
        // The painter's own (0, 6) arithmetic, so the colour matches what a
        // fill of the page would give.
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(one.get()), 1));
        // With a zero source factor the fill adds nothing of its own: the pixel already there is
        // multiplied by the fill's alpha.
        painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
        uint8_t fill[4] = {a, a, a, a};
        painter->rect_fill(0, 0, 1, 1, fill, nullptr);
    }
    uint32_t result = 0;
    const ilTile pixelTile(0, 0, 0, 1, 1, 1);
    one->getSubTile3Dv2(pixelTile, &result, pixelTile);
    transact(1);
    m_colourWithAlpha = result;
}

// ---- texture ----

krString::IString BackgroundLayer::textureFileName() const
{
    // Visibility is tested first, so a hidden layer gives the checkerboard whatever its texture
    // type or switch says.
    if (!getVisibility())
        return epSupport::ApplicationFiles::resourceFile(krString::IString(u"checkboard.png"));
    if (!m_textureEnabled || m_textureType == 0)
        return krString::IString();
    // Types 1 to 6 are the supplied papers, so type 3 gives paper3.png. Type 7 uses the stored
    // name, and type 0 or one out of range gives an empty name, which refreshTextureImg does not
    // try to read.
    if (m_textureType >= 1 && m_textureType <= 6) {
        krString::IString name;
        name.format(u"paper%d.png", m_textureType);
        return epSupport::ApplicationFiles::resourceFile(name);
    }
    if (m_textureType == 7)
        return m_textureName;
    return krString::IString();
}

// Returns false and leaves the present texture image in place when there is no texture entity, no
// document or no picture to show.
bool BackgroundLayer::refreshTextureImg()
{
    Image* texture = getBackgroundTexture();
    Illustration* document = Illustration::getAsIllustration(getDocument());
    if (!texture || !document)
        return false;
    const int w = document->getWidth();
    const int h = document->getHeight();
    kr::TempReference<ilWQMImage> image;
    // A visible layer without a texture needs no file: an image built from the one colour pixel
    // stands for the page.
    const bool solid = getVisibility() && (!m_textureEnabled || m_textureType == 0);
    if (solid) {
        uint32_t pixel = m_colour;
        image = kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &pixel)));
    } else if (m_textureType >= 0 && (m_textureType <= 7 || !getVisibility())) {
        const krString::IString name = textureFileName();
        // The custom name comes from the document: only a regular file is
        // read, never a device or a pipe that would block or never end.
        if (!name.isEmpty() && isRegularFile(name))
            image = imageIOReadRepeated(name, w, h);
    }
    if (image.isNull())
        return false;
    texture->setWQMImage(image, false);
    // The damaged tile spans the whole page from its origin, since each pixel may differ after the
    // image is replaced.
    texture->addDamageTile(ilTileManager(ilTile(0, 0, 0, w, h, 1)));
    return true;
}

// ---- undo, reading and copies ----

void BackgroundLayer::txnModify()
{
    // The texture is rebuilt from the restored fields. The other textured layers are refreshed
    // only when the current transaction's state says the type changed, while the base call below
    // runs in every case.
    if (canDoModification(true)) {
        refreshTextureImg();
        setDirty(0);
        auto* state = dynamic_cast<BackgroundLayerTxnState*>(getTxnStateInCurrentTxn());
        if (state && state->textureTypeChanged())
            if (RootLayerGroup* root = documentRoot(this))
                root->refreshAllLayersWithTexture(false);
    }
    Layer::txnModify();
}

void BackgroundLayer::deepCopy(epKernel::CloneContext& context)
{
    Layer::deepCopy(context);
    // If the source is not a BackgroundLayer the fields keep their own values. The obsolete sizes
    // and the migration mark are not copied.
    if (const auto* source = dynamic_cast<const BackgroundLayer*>(context.getSource())) {
        m_name = source->m_name;
        m_colour = source->m_colour;
        m_textureType = source->m_textureType;
        m_textureEnabled = source->m_textureEnabled;
        m_textureName = source->m_textureName;
        m_colourWithAlpha = source->m_colourWithAlpha;
    }
}

kr::Reference<epKernel::Entity> BackgroundLayer::clone(epKernel::CloneContext& context)
{
    auto* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<BackgroundLayer> copy(new BackgroundLayer());
    // Transactions are off while the fields are filled, so building the copy is not recorded as an
    // edit, and on again before the creation is announced.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

// Any name containing "Background", in that exact case, is replaced by the standard key name. The
// result tells whether the name was set.
bool BackgroundLayer::resolveName()
{
    if (getName().str().find(u"Background") == krString::IString::npos)
        return false;
    setName(memberKeyName(names::backgroundInstance()), 0);
    return true;
}

// Only leaves a mark. The upgrade needs the document's root group and canvas, so it waits for
// doPostRestoreUpdate.
void BackgroundLayer::migrate(int revision)
{
    if (revision == 1)
        m_migration = 1;
}

void BackgroundLayer::doPostRestoreUpdate()
{
    if (m_migration == 1) {
        Illustration* document = Illustration::getAsIllustration(getDocument());
        RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
        if (root) {
            Canvas* canvas = root->getCanvas();
            if (!canvas) {
                kr::Reference<Canvas> made = Canvas::create(root, 6);
                if (!made.isNull())
                    made->setName(memberKeyName(names::canvasSize()), -1);
                canvas = root->getCanvas();
            }
            // The old size moves to the canvas only if both sides are positive and at least one
            // differs, so a document without stored sizes keeps its canvas as it is.
            if (canvas && m_obsSizeX > 0 && m_obsSizeY > 0 &&
                (m_obsSizeX != canvas->getSizeX() || m_obsSizeY != canvas->getSizeY()))
                canvas->_io_setXY(m_obsSizeX, m_obsSizeY);
            document->addWorkPlane();
        }
        // Clears the mark even if no root group was found, so a second call does not repeat the
        // upgrade.
        m_migration = -1;
    }
    updateBackGroundColorWithAlpha();
    Layer::doPostRestoreUpdate();
    refreshTextureImg();
}

// Shows the plain colour, with neither texture nor layer opacity. A width or height of zero or
// less gives a null reference.
kr::TempReference<ilImage> BackgroundLayer::getPreview(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return kr::TempReference<ilImage>();
    uint32_t pixel = m_colour;
    kr::TempReference<ilSmartImage> preview(new ilSmartImage(ilPixel(ilTypeUChar, 4, &pixel)));
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(preview.get()), 1));
        // One and zero make the fill replace what is there, so the colour's bytes arrive
        // unblended, alpha included.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_fill(0, 0, width, height, &pixel, nullptr);
    }
    return kr::TempReference<ilImage>(preview.get());
}

}  // namespace epIllustration
