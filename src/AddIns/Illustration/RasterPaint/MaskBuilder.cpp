/*
 * Turns a mask mode into one image for painting. getMask picks the page masks the mode asks for,
 * inverts the selection, add-on and composite masks over the canvas, and adds the frisket as it
 * is. A texture name is resolved to a file path, read at canvas size and kept in a one-entry cache
 * held by the shared builder. Modes 1 to 3 hand back a single image, while modes 4 to 7 pass their
 * parts through compositeMaskImags.
 */
#include "AddIns/Illustration/RasterPaint/MaskBuilder.h"

#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/VectorUtilities/ImageIO.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Function-local static, so the holder exists from the first call on. getInstance fills it and
// release empties it.
kr::Reference<MaskBuilder>& instanceRef()
{
    static kr::Reference<MaskBuilder> builder;
    return builder;
}

// Marks "no texture" both as a texture name and as a resolved path, so generateFilePath and
// readMaskImage must agree on it.
const char* const kNone = "NONE";

krString::IString utf8(const std::string& s)
{
    return krString::IString(s.c_str(), krString::UTF8Encoding);
}

// A texture name from a document stays below the folder it is looked up
// in: no absolute path, no step up.
bool staysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name[0] == '~')
        return false;
    size_t start = 0;
    // Compares each part between separators as a whole: "a/../b" is refused at its second part,
    // while "a..b" passes. Both slash kinds separate parts on every platform.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

kr::TempReference<ilWQMImage> imageOf(MaskImage* mask)
{
    return mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
}

}  // namespace

MaskBuilder::MaskBuilder() = default;

MaskBuilder::~MaskBuilder()
{
    releaseResource();
}

// The reference stays good until release drops the builder, so fetch it again for each use. A call
// after release makes a new builder with an empty cache.
MaskBuilder& MaskBuilder::getInstance()
{
    static epKernel::AddIn* connectedTo = nullptr;
    kr::Reference<MaskBuilder>& builder = instanceRef();
    if (builder.isNull())
        builder = new MaskBuilder();
    epKernel::AddIn* addIn = getAddIn();
    // Remembers the add-in already connected, so repeated calls do not add the same handler again.
    // With no add-in yet, a later call makes the connection.
    if (addIn && addIn != connectedTo) {
        addIn->getShutdownSignal().connect(&MaskBuilder::release);
        connectedTo = addIn;
    }
    return *builder;
}

void MaskBuilder::release(bool)
{
    instanceRef() = nullptr;
}

// Resets the cache key together with the image. The key left behind, "NONE" at 0 by 0, stands for
// a null mask, so key and image still agree.
void MaskBuilder::releaseResource()
{
    texturePath_ = utf8(kNone);
    textureMask_.release();
    textureWidth_ = textureHeight_ = 0;
}

// Picks the file by the paper's texture type; a missing root or paper counts as type 0. The path
// may name a file that does not exist, which readMaskImage checks.
krString::IString MaskBuilder::generateFilePath(RootLayerGroup* root, const krString::IString& name)
{
    const std::string n = name.isEmpty() ? std::string() : std::string(name.asUTF8());
    if (n.empty() || n == kNone || !staysInside(n))
        return utf8(kNone);
    BackgroundLayer* paper = root ? root->getBackgroundLayer() : nullptr;
    const int32_t type = paper ? paper->getTextureType() : 0;
    if (type == 0 || type == 7) {
        // A document's own texture: the user's copy before the shipped one.
        const krString::IString user = epSupport::ApplicationFiles::getUserFile(name);
        if (!user.isEmpty() && krOS::doesFileExist(krOS::Filename(user)))
            return user;
        return epSupport::ApplicationFiles::resourceFile(name);
    }
    // The prefix goes before the whole name: type 3 with "grain.png" gives
    // "mask_paper3_grain.png".
    if (type >= 1 && type <= 6)
        return epSupport::ApplicationFiles::resourceFile(utf8("mask_paper" + std::to_string(type) + "_" + n));
    return epSupport::ApplicationFiles::resourceFile(utf8("mask_" + n));
}

// Holds one texture at a time. The root is not part of the key, so documents with the same path
// and canvas size share the image. A null result is cached too, and a failed read is not repeated
// until the path or size changes or the cache is released.
kr::TempReference<ilWQMImage> MaskBuilder::getTextureMask(RootLayerGroup* root, const krString::IString& name)
{
    const krString::IString path = generateFilePath(root, name);
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    const int32_t w = canvas ? canvas->getSizeX() : 0, h = canvas ? canvas->getSizeY() : 0;
    // Keyed on the canvas too: the texture is repeated over it.
    if (!(path == texturePath_) || w != textureWidth_ || h != textureHeight_) {
        texturePath_ = path;
        textureWidth_ = w;
        textureHeight_ = h;
        textureMask_ = readMaskImage(root, path);
    }
    return textureMask_;
}

// Gives null when there is no canvas, no texture, no such file or the read fails; callers treat
// that as a part to leave out.
kr::TempReference<ilWQMImage> MaskBuilder::readMaskImage(RootLayerGroup* root, const krString::IString& path)
{
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas || path.isEmpty() || std::string(path.asUTF8()) == kNone || !krOS::doesFileExist(krOS::Filename(path)))
        return kr::TempReference<ilWQMImage>();
    const int w = canvas->getSizeX(), h = canvas->getSizeY();
    kr::TempReference<ilZTMemoryImg> grain = ImageIO().ReadImage(path, w, h, true, 1);
    if (grain.isNull())
        return kr::TempReference<ilWQMImage>();
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    mask->copyTile3D(0, 0, 0, w, h, 1, grain.get(), 0, 0, 0);
    return kr::TempReference<ilWQMImage>(mask.get());
}

// Adds the images into a new one-channel image. Null entries are skipped, and an empty list still
// gives an image rather than null.
kr::TempReference<ilWQMImage> MaskBuilder::compositeMaskImags(const kr::vector<ilWQMImage*>& list)
{
    kr::TempReference<ilSmartImage> sum(new ilSmartImage(NullMaskPixel));
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(sum.get()), 1));
    // Factor one on both source and destination makes each copy add to what is there, so the order
    // of the list does not matter.
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOne);
    for (ilWQMImage* image : list) {
        if (!image)
            continue;
        const ilTile b = image->getBounds();
        // Source and destination use the same corner, which keeps each part at its place on the
        // canvas.
        if (b.nx > 0 && b.ny > 0 && b.nz > 0)
            painter->rect_copy(b.x, b.y, b.nx, b.ny, kr::TempReference<ilImage>(image), b.x, b.y, nullptr, 1.0f, 1.0f);
    }
    return kr::TempReference<ilWQMImage>(sum.get());
}

kr::TempReference<ilWQMImage> MaskBuilder::getMask(RootLayerGroup* root, EMaskMode mode,
                                                   const krString::IString& textureName)
{
    // This range check comes first because the steps below test with mode >= 5, which would
    // otherwise let larger values through.
    if (!root || mode <= 0 || mode > 7)
        return kr::TempReference<ilWQMImage>();
    auto inv = [&](MaskImage* m) { return invertMaskOverCanvas(root, imageOf(m)); };
    auto frisket = [&]() {
        MaskImage* f = root->getCompositeFrisket();
        return f && f->isValid() ? imageOf(f) : kr::TempReference<ilWQMImage>();
    };
    switch (mode) {
    case 1:
        return inv(root->getMask());
    case 2:
        return getTextureMask(root, textureName);
    case 3:
        return inv(root->getAddOnMask());
    default:
        break;
    }
    // Holds the references while the list below carries bare pointers, so it must outlive the call
    // to compositeMaskImags. Mode 6 collects selection, add-on and frisket; mode 7 collects
    // composite, texture and frisket.
    std::vector<kr::TempReference<ilWQMImage>> parts;
    if (mode == 4 || mode == 7)
        parts.push_back(inv(root->getCompositeMask()));
    if (mode == 5 || mode == 6)
        parts.push_back(inv(root->getMask()));
    if (mode == 6)
        parts.push_back(inv(root->getAddOnMask()));
    if (mode == 4 || mode == 7)
        parts.push_back(getTextureMask(root, textureName));
    if (mode >= 5)
        parts.push_back(frisket());
    kr::vector<ilWQMImage*> list;
    for (const auto& p : parts)
        list.push_back(p.get());
    return compositeMaskImags(list);
}

kr::TempReference<ilWQMImage> maskBuilderGetMask(RootLayerGroup* root, EMaskMode mode,
                                                 const krString::IString& textureName)
{
    return MaskBuilder::getInstance().getMask(root, mode, textureName);
}

}  // namespace epIllustration
