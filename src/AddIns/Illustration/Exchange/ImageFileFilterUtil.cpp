/*
 * Sorts picture files by suffix, and TIFF files also by the layered reader's answer, then imports
 * or saves them by the matching route. Layered files go through a DocumentLayerTree over the
 * document, while other pictures become one LayerRaster painted onto a paint layer. Colour in a
 * LayerRaster is premultiplied by alpha while it is on its way to or from the page, and it is
 * converted only at the edge of a file format. An import with fit set also takes over the canvas:
 * size first, then layers, then paper and resolution. The closing queries tell callers what the
 * page's layers hold.
 */
#include "AddIns/Illustration/Exchange/ImageFileFilterUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"
#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "AddIns/Illustration/Exchange/SaveProblem.h"
#include "Base/OS/Filename.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterImage/ImageFile.h"

namespace epImageFileFilterUtil {

using namespace epIllustration;

namespace {

krString::IString suffixOf(const krString::IString& path)
{
    const krOS::Filename f(path);
    return f.baseSuffix();
}

// Compares without regard to case, for ASCII letters only, so the wanted suffix must be given in
// lower case. The lengths must agree first: "TIFF" matches "tiff" but not "tif", which is why the
// TIFF test asks for both.
bool suffixIs(const krString::IString& path, const char* want)
{
    const krString::IString s = suffixOf(path);
    const size_t n = std::strlen(want);
    if (s.length() != n)
        return false;
    for (unsigned i = 0; i < s.length(); ++i) {
        krwchar c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = krwchar(c - 'A' + 'a');
        if (c != krwchar(want[i]))
            return false;
    }
    return true;
}

// Where imported layers go: into an active folder after its children, else
// directly above the active item in its folder.
bool importPlace(epKernel::Document* document, LayerGroup*& folder, int32_t& order)
{
    // Without an active item there is no place to import to, and the callers give up before they
    // change the document.
    epKernel::Instance* active = illustrationActiveLayer(document);
    if (!active)
        return false;
    if (LayerGroup* f = LayerGroup::getLayerGroup(active)) {
        folder = f;
        order = -1;
        return true;
    }
    folder = LayerGroup::getAsLayerGroup(active->getMembership());
    if (!folder)
        return false;
    // One above the active item: an item at order 2 puts the import at 3.
    order = folder->getOrderValue(active) + 1;
    return true;
}

void applyResolution(epKernel::Document* document, const krFileMetadata& md)
{
    Canvas* canvas = illustrationCanvas(document);
    // The result is 0 for a file without a usable resolution, and the canvas then keeps the one it
    // has.
    const int r = resolutionPerInch(md.getXResolution(), md.getResolutionUnit());
    if (canvas && r > 0)
        canvas->setResolution(r);
}

krFileMetadata canvasMetadata(epKernel::Document* document)
{
    krFileMetadata md;
    // The unit 2 is pixels per inch, matching resolutionPerInch(). Without a canvas the metadata
    // stays as constructed.
    if (Canvas* canvas = illustrationCanvas(document))
        md.setResolution(double(canvas->getResolution()), double(canvas->getResolution()), 2);
    return md;
}

kr::TempReference<ilWQMImage> imageOf(const LayerRaster& r)
{
    // The fill colour is the image's base, and the raster is laid over it as a tile at its own
    // origin. An empty raster gives an image of the fill alone.
    const ilPixel fill(ilTypeUChar, 4, r.fill);
    kr::TempReference<ilWQMImage> img(new ilSmartImage(fill));
    if (r.width > 0 && r.height > 0)
        img->setTile3D(r.x, r.y, 0, r.width, r.height, 1, const_cast<uint8_t*>(r.pixels.data()));
    return img;
}

// The picture as a common-format file stores it: straight colour where the
// format has alpha, over white where it has none.
void toStoredColour(LayerRaster& r, bool hasAlpha)
{
    const size_t n = r.pixels.size() / 4;
    uint8_t* p = r.pixels.data();
    // The alpha byte stays as it is; only the three colours are divided out.
    if (hasAlpha) {
        unpremultiplyPixels(p, n);
        return;
    }
    for (size_t i = 0; i < n; ++i, p += 4) {
        for (int c = 0; c < 3; ++c) {
            // Colour is already multiplied by alpha, so going over white adds just the missing
            // part: 64 at alpha 128 becomes 64 + 127 = 191. The clamp covers a colour greater than
            // its alpha, as 200 at alpha 100 would give 355.
            const unsigned v = unsigned(p[c]) + 255u - p[3];
            p[c] = uint8_t(v > 255u ? 255u : v);
        }
        p[3] = 255;
    }
}

bool hasTransparency(const LayerRaster& r)
{
    // Starts at byte 3 to visit the alpha of each four-byte pixel. The raster's fill colour is not
    // looked at, and an empty raster counts as opaque.
    for (size_t i = 3; i < r.pixels.size(); i += 4)
        if (r.pixels[i] != 255)
            return true;
    return false;
}

// The empty paint layers of the page before a layered file opens into it:
// the default document's own, which the file's layers replace. Held by
// their layer items: the page root's instances are made anew when the
// root loads whole.
std::vector<kr::Reference<epKernel::Group>> emptyDefaultLayers(epKernel::Document* document)
{
    std::vector<kr::Reference<epKernel::Group>> out;
    LayerGroup* root = illustrationRootLayerGroup(document);
    if (!root)
        return out;
    for (epKernel::Instance* i : root->getChildren(false, false)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(i);
        // The opened default document has only the summary of its layers.
        if (item && item->getLoadStatus() == epKernel::Group::eSummaryOnly && item->getDocument())
            item->getDocument()->load(item);
        // Folders are left out, and a layer must be both a paint layer and empty. The test comes
        // after the load above, so it judges the loaded layer and not its summary.
        if (item && !LayerGroup::getLayerGroup(i) && paintLayerImage(item) && item->isEmpty())
            out.emplace_back(item);
    }
    return out;
}

// An opened file holds the layers of the file alone.
void dropDefaultLayers(epKernel::Document* document, const std::vector<kr::Reference<epKernel::Group>>& layers)
{
    for (const kr::Reference<epKernel::Group>& layer : layers) {
        // The root and its children are fetched again for each layer, because the deletion before
        // it has changed the list.
        LayerGroup* root = illustrationRootLayerGroup(document);
        if (!root)
            return;
        const kr::vector<epKernel::Instance*> children = root->getChildren(false, false);
        // The last child is never deleted, so a file that brought in no layer still leaves the
        // page with one.
        if (children.size() < 2)
            return;
        for (epKernel::Instance* i : children)
            if (i->getGroupIfBound() == layer.get()) {
                // The item that deleteItem() hands back becomes the selected layer, so the
                // selection does not stay on a deleted one.
                if (epKernel::Instance* next = root->deleteItem(i, true, true))
                    rootLayerGroupSetSelectedLayer(document, next);
                // The list still holds the deleted instance, so the walk must not go on.
                break;
            }
    }
}

// Grey (P5) and bitmap (P4) Netpbm files of a picture stored over white;
// the raster image library writes every Netpbm name in colour.
bool isGreyNetpbm(const krString::IString& path) { return suffixIs(path, "pgm") || suffixIs(path, "pbm"); }

// Builds the whole file in memory and writes it in one call. Alpha is ignored, so the picture must
// already have gone through toStoredColour().
bool writeGreyNetpbm(const krString::IString& path, const LayerRaster& picture)
{
    const bool bitmap = suffixIs(path, "pbm");
    const int32_t w = picture.width, h = picture.height;
    if (w < 1 || h < 1)
        return false;
    // The grey form states its greatest value, 255, as a further header line; the bitmap form has
    // no such line.
    std::string bytes = (bitmap ? "P4\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                        (bitmap ? "" : "255\n");
    // Bitmap rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = bitmap ? size_t(w + 7) / 8 : size_t(w);
    std::string row(rowBytes, '\0');
    // Rows from the top; the raster's run from the bottom.
    for (int32_t y = h - 1; y >= 0; --y) {
        // Black bits are only ever added below, so bits of the previous row would otherwise show
        // through.
        std::fill(row.begin(), row.end(), '\0');
        const uint8_t* p = picture.row(y);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255. Pure
            // red gives 76745 / 1000 = 76, which is below 128 and so black in a bitmap.
            const unsigned grey = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
            if (!bitmap)
                row[size_t(x)] = char(grey);
            else if (grey < 128u)   // 1 is black
                row[size_t(x) / 8] = char(uint8_t(row[size_t(x) / 8]) | (0x80u >> (x % 8)));
        }
        bytes += row;
    }
    return writeWholeFile(path, bytes.data(), bytes.size());
}

// The document's tree and the composite of its visible layers; false for a
// document that is no illustration.
bool treeAndComposite(DocumentLayerTree& tree, LayerRaster& composite)
{
    return tree.valid() && tree.composite(composite);
}

}  // namespace

// Unit 3 is scaled from centimetres to inches: 118 becomes 299.72 and rounds to 300. Values under
// 0.5 would round to nothing, and those from 1e9 up are refused so that the result fits an int. A
// NaN fails both comparisons and gives 0 as well.
int resolutionPerInch(double value, int unit)
{
    const double ppi = unit == 3 ? value * 2.54 : value;
    return ppi >= 0.5 && ppi < 1e9 ? int(std::lround(ppi)) : 0;
}

bool isPSDFile(const krString::IString& path) { return suffixIs(path, "psd"); }
bool isTiffFile(const krString::IString& path) { return suffixIs(path, "tif") || suffixIs(path, "tiff"); }
// Also decides how pixels are stored: a format not named here is written over white, even if its
// files could carry alpha.
bool isFileFormatHasAlphaChannel(const krString::IString& path) { return suffixIs(path, "png") || isTiffFile(path); }
bool isLayeredImageFile(const krString::IString& path) { return isPSDFile(path) || isTiffFile(path); }
// Unlike the tests above, this asks the TIFF reader rather than the name, so a flat TIFF is told
// from a layered one.
bool isLayeredTiff(const krString::IString& path) { return krLayeredTiffIO::isLayeredTiff(krOS::Filename(path)); }

// A PSD file is known by its suffix alone. A TIFF without layers falls through to the common
// route.
bool importImage(epKernel::Document* document, const krString::IString& path, krString::IString& warning, bool fit)
{
    if (path.isEmpty())
        return false;
    if (isPSDFile(path))
        return importPSDFile(document, path, warning, fit);
    if (isLayeredTiff(path)) {
        // A layered file cut short says so, as a picture does, before any
        // of its layers comes in.
        if (krImage::tiffFileEndsEarly(krOS::Filename(path).name().asUTF8())) {
            warning = krString::IString(krImage::imageFileEndsEarlyText, krString::UTF8Encoding);
            return false;
        }
        return importLayeredTiff(document, path, warning, fit);
    }
    return importCommonImage(document, path, warning, fit);
}

// Each step that alters the page waits until a place for the layers is found. A failed import
// keeps the default layers, although a fitted canvas may already have its new size.
bool importPSDFile(epKernel::Document* document, const krString::IString& path, krString::IString& warning, bool fit)
{
    LayerGroup* folder = nullptr;
    int32_t order = 0;
    if (!importPlace(document, folder, order))
        return false;
    const krOS::Filename file(path);
    int32_t w = 0, h = 0;
    if (fit && krPhotoshopFileImporter::getPSDImageSize(file, w, h) && w >= 1 && h >= 1)
        illustrationSetSize(document, w, h);
    // Collected before the import, so that empty layers of the file itself are not taken for
    // defaults and dropped.
    const std::vector<kr::Reference<epKernel::Group>> defaults =
        fit ? emptyDefaultLayers(document) : std::vector<kr::Reference<epKernel::Group>>();
    DocumentLayerTree tree(document, folder);
    tree.setTakesBackground(fit);
    krPhotoshopFileImporter importer;
    krFileMetadata md;
    bool imported = false;
    importer.openPSDImage(file, tree, nullptr, order, imported, &md);
    if (!imported)
        warning = importer.getLastWarning();
    else
        dropDefaultLayers(document, defaults);
    // Has to follow the import, during which the tree may take the file's background.
    if (fit && imported)
        tree.hidePaperUnlessTaken();
    if (fit)
        applyResolution(document, md);
    return imported;
}

// Follows the same order as importPSDFile(), for the same reasons. The warning is replaced only
// when the reader names a problem; otherwise the caller's text stays.
bool importLayeredTiff(epKernel::Document* document, const krString::IString& path, krString::IString& warning,
                       bool fit)
{
    LayerGroup* folder = nullptr;
    int32_t order = 0;
    if (!importPlace(document, folder, order))
        return false;
    const krOS::Filename file(path);
    krLayeredTiffIO io;
    int32_t w = 0, h = 0;
    if (fit && io.getTiffDimensions(file, w, h) && w >= 1 && h >= 1)
        illustrationSetSize(document, w, h);
    const std::vector<kr::Reference<epKernel::Group>> defaults =
        fit ? emptyDefaultLayers(document) : std::vector<kr::Reference<epKernel::Group>>();
    DocumentLayerTree tree(document, folder);
    tree.setTakesBackground(fit);
    krFileMetadata md;
    bool imported = false;
    io.openTiffImg(file, &tree, nullptr, order, imported, &md);
    if (!imported && !io.lastProblem().empty())
        warning = krString::IString(io.lastProblem().c_str(), krString::UTF8Encoding);
    if (imported)
        dropDefaultLayers(document, defaults);
    if (fit && imported)
        tree.hidePaperUnlessTaken();
    if (fit)
        applyResolution(document, md);
    return imported;
}

bool importCommonImage(epKernel::Document* document, const krString::IString& path, krString::IString& warning,
                       bool fit)
{
    if (path.isEmpty())
        return false;
    kr::TempReference<ilWQMImage> picture(imageIORead(path));
    LayerRaster raster;
    if (!picture.get() || !rasterFromImage(picture.get(), raster)) {
        // The reader's own reason, when the picture reader refused the file.
        if (!picture.get())
            warning = krString::IString(krImage::lastImageReadProblem().c_str(), krString::UTF8Encoding);
        return false;
    }
    // Page layers hold premultiplied colour, while the picture is read with straight colour. This
    // undoes what toStoredColour() does for formats with alpha.
    premultiplyPixels(raster.pixels.data(), raster.pixels.size() / 4);

    epKernel::Instance* active = illustrationActiveLayer(document);
    LayerGroupItem* activeItem = active ? LayerGroupItem::getLayerGroupItem(active) : nullptr;
    Image* paint = activeItem ? paintLayerImage(activeItem) : nullptr;
    // An empty active paint layer takes the picture and keeps its name; otherwise a new layer is
    // made directly above the active item and named after the file. activeItem is known to be set
    // when isEmpty() is reached, because a null item leaves paint null.
    if (!paint || !activeItem->isEmpty()) {
        LayerGroup* folder = active ? LayerGroup::getAsLayerGroup(active->getMembership()) : nullptr;
        epKernel::Instance* made = folder ? folder->createPaintLayer(folder->getOrderValue(active) + 1, 1) : nullptr;
        LayerGroupItem* item = made ? LayerGroupItem::getLayerGroupItem(made) : nullptr;
        paint = item ? paintLayerImage(item) : nullptr;
        if (!paint)
            return false;
        item->setDisplayName(krOS::Filename(path).baseTrunk(), -1, true);
        rootLayerGroupSetSelectedLayer(document, made);
    }
    // The image reader reports no resolution: a fitted canvas keeps its own.
    if (fit && raster.width >= 1 && raster.height >= 1)
        illustrationSetSize(document, raster.width, raster.height);
    // The size is read after the fitting, so the centring below uses the new canvas.
    int cw = 0, ch = 0;
    Canvas* canvas = illustrationCanvas(document);
    if (canvas) {
        cw = canvas->getSizeX();
        ch = canvas->getSizeY();
    }
    // Centres the picture: 400 wide on a canvas of 1000 starts at 300, and 1200 wide starts at
    // -100, hanging over both sides alike. Without a canvas it is centred on the origin.
    raster.x = (cw - raster.width) / 2;
    raster.y = (ch - raster.height) / 2;
    paintRaster(*paint, raster);
    paint->addDamageTile();
    // An opened picture with transparency keeps it, as a layered file does:
    // the page's paper is hidden, and its files are written without one.
    if (fit && hasTransparency(raster)) {
        DocumentLayerTree tree(document, nullptr);
        tree.hidePaperUnlessTaken();
    }
    return true;
}

// The merged argument matters for PSD files only, where 0 asks for layers; the other routes ignore
// it.
bool saveImage(epKernel::Document* document, const krString::IString& path, int merged)
{
    // Comes ahead of the first return, so a save refused for its empty path clears the earlier
    // error too.
    clearSaveError();
    if (path.isEmpty())
        return false;
    if (isPSDFile(path))
        return savePSD(document, path, merged == 0);
    if (isTiffFile(path))
        return saveQuillcraftTiff(document, path);
    return saveCommonImageFile(document, path);
}

bool savePSD(epKernel::Document* document, const krString::IString& path, bool layered)
{
    DocumentLayerTree tree(document, nullptr);
    if (!tree.valid() || path.isEmpty())
        return false;
    const krFileMetadata md = canvasMetadata(document);
    krPhotoshopFileExporter exporter;
    if (layered) {
        // The exporter gets the live tree, so the full resolution setting must last through the
        // whole call. The result is kept in a variable so that the setting is switched off after
        // success and failure alike.
        illustrationSetRenderedAtFullResolution(document, true);
        const bool saved = exporter.savePSDImg(krOS::Filename(path), tree, &md, true);
        illustrationSetRenderedAtFullResolution(document, false);
        return saved;
    }
    // The merged form hands over one flattened raster, so no layer reaches the file.
    LayerRaster composite;
    return treeAndComposite(tree, composite) && exporter.savePSDImg(krOS::Filename(path), composite, &md);
}

// Writes the flattened picture and the layer tree into one file. The composite goes out
// premultiplied, without the conversion that common formats get.
bool saveQuillcraftTiff(epKernel::Document* document, const krString::IString& path)
{
    DocumentLayerTree tree(document, nullptr);
    LayerRaster composite;
    if (path.isEmpty() || !treeAndComposite(tree, composite))
        return false;
    const krFileMetadata md = canvasMetadata(document);
    illustrationSetRenderedAtFullResolution(document, true);
    const bool saved = krLayeredTiffIO().saveTiffImg(composite, krOS::Filename(path), tree, &md);
    illustrationSetRenderedAtFullResolution(document, false);
    return saved;
}

bool saveCommonImageFile(epKernel::Document* document, const krString::IString& path)
{
    DocumentLayerTree tree(document, nullptr);
    LayerRaster composite;
    if (path.isEmpty() || !treeAndComposite(tree, composite))
        return false;
    // Changes the composite in place, and has to run before the grey writer, which reads the
    // colours as already laid over white.
    toStoredColour(composite, isFileFormatHasAlphaChannel(path));
    if (isGreyNetpbm(path))
        return writeGreyNetpbm(path, composite);
    kr::TempReference<ilWQMImage> img = imageOf(composite);
    // The picture library notes the system's reason of a failed write.
    return imageIOWrite(path, img.get());
}

bool saveActiveLayerAsCommonImageFile(epKernel::Document* document, const krString::IString& path)
{
    DocumentLayerTree tree(document, nullptr);
    epKernel::Instance* active = illustrationActiveLayer(document);
    if (!tree.valid() || path.isEmpty() || !active)
        return false;
    illustrationSetRenderedAtFullResolution(document, true);
    LayerRaster layer;
    // Switching back comes before the result is checked, so a failed rendering does not leave the
    // document at full resolution.
    const bool rendered = tree.render(active, layer);
    illustrationSetRenderedAtFullResolution(document, false);
    if (!rendered)
        return false;
    LayerRaster canvas;
    // The layer's raster has its own origin and size, so it is copied onto one that matches the
    // canvas. Pixels outside the layer take its fill, and parts beyond the canvas are cut off.
    canvas.resize(0, 0, tree.canvasWidth(), tree.canvasHeight());
    for (int32_t y = 0; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x)
            std::memcpy(canvas.row(y) + size_t(x) * 4, layer.at(x, y), 4);
    // TIFF keeps associated alpha; PNG takes straight colour; the others
    // have no alpha and show the layer over white.
    if (!isTiffFile(path))
        toStoredColour(canvas, isFileFormatHasAlphaChannel(path));
    if (isGreyNetpbm(path))
        return writeGreyNetpbm(path, canvas);
    kr::TempReference<ilWQMImage> img = imageOf(canvas);
    // The picture library notes the system's reason of a failed write.
    return imageIOWrite(path, img.get());
}

// One layer with an enabled symmetry filter is enough; a page without a root has none.
bool hasBakingEffect(epKernel::Document* document)
{
    LayerGroup* root = illustrationRootLayerGroup(document);
    if (!root)
        return false;
    for (epKernel::Instance* i : root->getChildren(false, true)) {
        SymmetryFilterState s;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(i);
        if (item && symmetryEffectFilterState(item, s) && s.enabled)
            return true;
    }
    return false;
}

// Folders are passed over, and the first other item that is not a paint layer decides against. A
// page with no root or no items passes.
bool supportLayeredDataModel(epKernel::Document* document)
{
    LayerGroup* root = illustrationRootLayerGroup(document);
    if (!root)
        return true;
    for (epKernel::Instance* i : root->getChildren(false, true)) {
        if (LayerGroup::getLayerGroup(i))
            continue;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(i);
        if (!item || !paintLayerImage(item))
            return false;
    }
    return true;
}

// An empty page also answers true, so this means no more than one. A single folder answers false,
// whatever it holds.
bool hasOnlyOnePaintLayer(epKernel::Document* document)
{
    LayerGroup* root = illustrationRootLayerGroup(document);
    if (!root)
        return true;
    const kr::vector<epKernel::Instance*> top = root->getChildren(false, false);
    if (top.size() > 1)
        return false;
    if (top.empty())
        return true;
    LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(top[0]);
    return item && !LayerGroup::getLayerGroup(top[0]) && paintLayerImage(item);
}

}  // namespace epImageFileFilterUtil
