/*
 * Saves fill settings as presets of a gallery, including a private copy of the texture and an icon
 * made from it. The long create overload finds the gallery, makes and names the entity, fills in
 * the settings, and only then shows the preset to the gallery and the preset manager. The icon is
 * drawn from the preset's own texture, so the texture has to be set first. The stored members come
 * in two schema blocks, the second holding what belongs to texture fills.
 */
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"

#include <algorithm>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ImageScaling.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& fillPresetTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Every member of both schema blocks is saved with the document and takes part in transactions.
const int kFillFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

}  // namespace

struct FillPresetSchema {
    static void add(epKernel::EntityType* t)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, true);
        r1->addExplicitMemDesc("m_tolerance", "Double", int64_t(offsetof(FillPreset, m_tolerance)), -1, kFillFlags);
        r1->addExplicitMemDesc("m_sampleAll", "Bool", int64_t(offsetof(FillPreset, m_sampleAll)), -1, kFillFlags);
        // The enum is accessed through its offset as an Int, so its underlying type must keep the
        // size of an int. The stored name differs from the field's name, and the stored one is
        // what documents carry.
        r1->addExplicitMemDesc("m_eGradientMode", "Int", int64_t(offsetof(FillPreset, m_gradientMode)), -1,
                               kFillFlags);
        // The value type writes the count, then per key the packed colour and
        // the position, as presets have always been stored.
        r1->addExplicitMemDesc("m_colorSequence", "epIllustration::ColorSequence",
                               int64_t(offsetof(FillPreset, m_colorSequence)), -1, kFillFlags);
        // A document that holds only the first block has no values for these members, so the class
        // defaults remain, such as an opacity of 100.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, false);
        // Images come back through the setters, which flag them again for saving their pixels;
        // writing to the field directly would lose that.
        r2->addMember(ImageReferenceMember::create(
            "m_textureImage", [](epKernel::Entity* e) { return static_cast<FillPreset*>(e)->m_texture.get(); },
            [](epKernel::Entity* e) { return &static_cast<FillPreset*>(e)->m_ioTexture; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<FillPreset*>(e)->setTextureImage(kr::Reference<Image>(image));
            },
            kFillFlags));
        r2->addMember(ImageReferenceMember::create(
            "m_textureIconImage", [](epKernel::Entity* e) { return static_cast<FillPreset*>(e)->m_textureIcon.get(); },
            [](epKernel::Entity* e) { return &static_cast<FillPreset*>(e)->m_ioTextureIcon; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<FillPreset*>(e)->setTextureIconImage(kr::Reference<Image>(image));
            },
            kFillFlags));
        r2->addExplicitMemDesc("m_uRange", "Double", int64_t(offsetof(FillPreset, m_uRange)), -1, kFillFlags);
        r2->addExplicitMemDesc("m_vRange", "Double", int64_t(offsetof(FillPreset, m_vRange)), -1, kFillFlags);
        r2->addExplicitMemDesc("m_uFlip", "Bool", int64_t(offsetof(FillPreset, m_uFlip)), -1, kFillFlags);
        r2->addExplicitMemDesc("m_vFlip", "Bool", int64_t(offsetof(FillPreset, m_vFlip)), -1, kFillFlags);
        r2->addExplicitMemDesc("m_opacity", "Double", int64_t(offsetof(FillPreset, m_opacity)), -1, kFillFlags);
#pragma GCC diagnostic pop
    }
};

bool FillPreset::registerType(epKernel::AddIn* addIn)
{
    // Registration gets the creator's address, so the object is static and outlives this call.
    static epKernel::Creator<FillPreset> creator;
    if (!epDC::dcRegisterEntityType(fillPresetTypeRef(), "FillPreset", addIn, "Preset", &creator))
        return false;
    FillPresetSchema::add(fillPresetTypeRef().get());
    return true;
}

const epKernel::EntityType& FillPreset::type()
{
    // Until registration has filled the reference, the general preset type stands in for it.
    return fillPresetTypeRef().isNull() ? *epKernel::Preset::type() : *fillPresetTypeRef();
}

const epKernel::EntityType& FillPreset::getType() const { return type(); }

FillPreset* FillPreset::getAsFillPreset(epKernel::Entity* entity) { return dynamic_cast<FillPreset*>(entity); }

kr::Reference<FillPreset> FillPreset::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new FillPreset(), group, flags, true);
}

kr::Reference<epKernel::Entity> FillPreset::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

FillPreset::FillPreset() = default;

FillPreset::FillPreset(epKernel::IPFContext& context) : Preset(context) {}

FillPreset::~FillPreset() = default;

const krString::CString& FillPreset::getPresetType() const
{
    // Returned by reference, so the string has to outlive the call.
    static const krString::CString kind("FillPreset");
    return kind;
}

// Finds the gallery by the identifier kept in the preset, and does nothing if the group or the
// gallery is missing. The reference made from this holds a count of its own while the gallery lets
// go of the preset.
void FillPreset::removeFromGallery()
{
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (epKernel::PresetGallery* gallery = group ? group->getGallery(getGalleryId()) : nullptr)
        gallery->removePreset(kr::Reference<epKernel::Preset>(this));
}

// Null clears the texture. The icon is not touched here, so it keeps showing the former texture
// until createIconImage succeeds.
void FillPreset::setTextureImage(kr::Reference<Image> image)
{
    m_texture = image;
    if (!image.isNull())
        image->setNeedPersistWQMImage(true);
}

void FillPreset::setTextureIconImage(kr::Reference<Image> image)
{
    m_textureIcon = image;
    if (!image.isNull())
        image->setNeedPersistWQMImage(true);
}

kr::Reference<Image> FillPreset::_io_getTextureImage()
{
    if (!m_texture.isNull())
        m_texture->getWQMImage(true);
    return m_texture;
}

// Copies the raster's bounds into an 8-bit buffer, scales that to the icon size and wraps the
// result in a new Image. Each early return leaves the present icon in place.
void FillPreset::createIconImage()
{
    if (m_texture.isNull())
        return;
    kr::TempReference<ilWQMImage> raster = m_texture->getWQMImage(false);
    if (raster.isNull())
        return;
    const ilTile b = raster->getBounds();
    const int c = raster->getCsize();
    // An empty texture has nothing to show.
    if (b.nx < 1 || b.ny < 1 || c < 1)
        return;
    kr::TempReference<ilZTMemoryImg> window(new ilZTMemoryImg(ilSize(b.nx, b.ny, c), ilTypeUChar, ilOrderInterleaved));
    // The bounds need not start at the origin, so their corner is the source offset: a raster
    // starting at (-40, 16) still lands at (0, 0) of the window.
    window->copyTile3D(0, 0, 0, b.nx, b.ny, 1, raster.get(), b.x, b.y, 0, nullptr, 1);
    // Each axis has its own factor, so the texture fills the square and its proportions are not
    // kept: 512 by 256 is scaled by 0.25 and 0.5.
    kr::Reference<ilZTMemoryImg> scaled = ScaleImageBilinear(kr::Reference<ilImage>(window.get()),
                                                             float(kIconSize) / float(b.nx), float(kIconSize) / float(b.ny));
    if (scaled.isNull())
        return;
    // The scaled size comes from float factors and may not be exactly 128, so the icon gets a
    // buffer of the exact size and the copy takes the smaller extent on each axis. A scaled width
    // of 129 would be cut to 128.
    kr::TempReference<ilZTMemoryImg> icon(
        new ilZTMemoryImg(ilSize(kIconSize, kIconSize, c), ilTypeUChar, ilOrderInterleaved));
    // The scaled copy starts at its own origin, wherever the window was.
    const int nx = std::min(kIconSize, scaled->getWidth()), ny = std::min(kIconSize, scaled->getHeight());
    icon->copyTile3D(0, 0, 0, nx, ny, 1, scaled.get(), 0, 0, 0, nullptr, 1);
    // The icon joins the group that the texture belongs to.
    kr::Reference<Image> entity = Image::create(m_texture->getMembership(), 6);
    if (entity.isNull())
        return;
    // The channel count is the raster's own, the same one the icon buffer was made with, so entity
    // and pixels agree.
    entity->setNumChannel(c);
    entity->setWQMImage(kr::TempReference<ilWQMImage>(icon.get()), false);
    setTextureIconImage(entity);
}

void FillPreset::create(const uint64_t& galleryId, const krString::IString& name, const krString::CString&,
                        EGradientMode mode, double tolerance, bool sampleAll, bool, const ColorSequence& colours,
                        kr::Reference<Image> texture, double uRange, double vRange, bool uFlip, bool vFlip,
                        double opacity)
{
    // The gallery is looked up before any entity is made, so a missing one leaves no stray preset
    // in the group.
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    epKernel::PresetGallery* gallery = group ? group->getGallery(galleryId) : nullptr;
    if (!gallery)
        return;
    // An empty name is replaced by the localised word for a fill.
    const krString::IString shown =
        name.isEmpty() ? epKernel::AddIn::LclzGetLocalizedString(getAddIn(), "lclzFill", krString::IString(u"Fill"))
                       : name;
    kr::Reference<FillPreset> preset = create(group, 4);
    if (preset.isNull())
        return;
    const krString::DynamicIString key = krString::intern_dynamic(shown);
    // A name nobody in the group has is taken as it stands; otherwise setUniqueName works one out.
    // The first preset called Sky stays Sky, and a second one gets a name derived from it.
    if (group->hasEntity(epKernel::EntityKeyName(key, group, nullptr, -1)))
        preset->setUniqueName(shown);
    else
        preset->setName(key, -1);
    preset->setFillType(mode);
    preset->setTolerance(tolerance);
    preset->setSampleAll(sampleAll);
    preset->setColorSequence(colours);
    // removeFromGallery later finds the gallery by this identifier.
    preset->setGalleryId(galleryId);
    // Without a texture, the repeat, mirroring and opacity arguments are ignored and the defaults
    // stay: 0, false and 100.
    if (!texture.isNull()) {
        // The clone is made for the preset group, so the preset has an image of its own and does
        // not refer to the caller's.
        epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(texture.get(), group);
        kr::Reference<Image> copy(Image::getAsImage(texture->clone(context).get()));
        if (!copy.isNull()) {
            // The damage covers the copy's full bounds, so all of its pixels count as changed.
            if (kr::TempReference<ilWQMImage> raster = copy->getWQMImage(false); !raster.isNull())
                copy->addDamageTile(ilTileManager(raster->getBounds()));
            // Must come before createIconImage, which reads m_texture.
            preset->setTextureImage(copy);
            preset->createIconImage();
        }
        preset->setURange(uRange);
        preset->setVRange(vRange);
        preset->setUFlip(uFlip);
        preset->setVFlip(vFlip);
        preset->setOpacity(opacity);
    }
    // Comes last, so that gallery and manager receive a preset with its name, settings and icon
    // already in place.
    gallery->insertPreset(kr::Reference<epKernel::Preset>(preset.get()));
    epCommonModel::PresetManager::getInstance()->addPreset(preset.get());
}

}  // namespace epIllustration
