// A 16 x 8 page with its default layers, on which tests build folders and
// paint layers by name and read the stacking order back.
#pragma once

#include <string>
#include <vector>

#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "DocumentModelTestUtil.h"

namespace editedpage {

// Gives tests a small page document and runs each change in a transaction of its own, so that a
// test builds folders and layers with single calls and compares plain names and pixel words. The
// building helpers go through edit, while the reading helpers are static and need only an instance
// or folder. A pixel is one 32-bit word with red in the low byte and alpha in the high one: opaque
// red is 0xFF0000FF.
constexpr uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

// The pointer is borrowed: the handle it comes from ends with the statement, so the image must go
// on holding its raster.
inline ilSmartImage* smart(epIllustration::Image* image)
{
    return image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
}

struct Page : dmtest::PageDoc {
    Page()
    {
        epKernel::Transaction* t = start("set up");
        doc->setSize(16, 8);
        root->createDefaultLayers(false, false);
        end(t);
    }
    // The folder and paint helpers call this themselves, so calling them inside an edit would
    // start a second transaction while the first is open.
    template <class F>
    void edit(F f)
    {
        epKernel::Transaction* t = start("edit");
        f();
        end(t);
    }
    static std::string name(epKernel::Instance* instance)
    {
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(instance);
        return item ? dmtest::utf8(item->getDisplayName()) : "?";
    }
    // A named folder in the folder at the order index.
    epKernel::Instance* folder(epIllustration::LayerGroup* in, const char* text, int index = -1)
    {
        epKernel::Instance* made = nullptr;
        edit([&] {
            made = in->createLayerFolder(index);
            epIllustration::LayerGroupItem::getLayerGroupItem(made)->setDisplayName(dmtest::wide(text), -1, true);
        });
        return made;
    }
    // A named colour paint layer with the pixels (x, y, word).
    epKernel::Instance* paint(epIllustration::LayerGroup* in, const char* text,
                              const std::vector<std::tuple<int, int, uint32_t>>& pixels = {}, int index = -1)
    {
        epKernel::Instance* made = nullptr;
        edit([&] {
            // The channel mode comes from the parent, so the layer matches the folder it is made
            // in.
            made = in->createPaintLayer(index, in->getChannelMode());
            auto* layer = epIllustration::PaintLayer::getPaintLayer(made);
            layer->setDisplayName(dmtest::wide(text), -1, true);
            epIllustration::Image* image = layer->getPaintImg();
            image->transactWQMImage();
            for (const auto& [x, y, word] : pixels)
                smart(image)->SetPixelExp(x, y, word);
            // SetPixelExp writes to the raster behind the image's back, so the change is reported
            // here. One tile over the whole 16 x 8 page covers whichever pixels were passed.
            image->addDamageTile(ilTileManager(ilTile(0, 0, 0, 16, 8, 1)));
        });
        return made;
    }
    static epIllustration::LayerGroup* asFolder(epKernel::Instance* instance)
    {
        return epIllustration::LayerGroup::getLayerGroup(instance);
    }
    // Display names of the folder's children, top first.
    static std::vector<std::string> names(epIllustration::LayerGroup* folder)
    {
        std::vector<std::string> out;
        for (epKernel::Instance* child : folder->getChildren(false, false))
            out.push_back(name(child));
        return out;
    }
    static uint32_t pixel(epKernel::Instance* instance, int x, int y)
    {
        auto* layer = epIllustration::PaintLayer::getPaintLayer(instance);
        ilSmartImage* image = layer ? smart(layer->getPaintImg()) : nullptr;
        // A missing layer or raster gives a marker word that differs from a clear pixel, 0, so a
        // failed lookup does not pass for an empty one.
        return image ? image->GetPixel(x, y) : 0xDEADBEEFu;
    }
};

}  // namespace editedpage
