// A page shown in a view, with helpers that make layers and folders,
// select layers and run one-shot commands, each as one step.
#pragma once

#include <vector>

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"

namespace tooltest {

// A page in a view that shows it.
struct Page : dmtest::PageDoc {
    Page()
    {
        view = epKernel::Application::instance().createOccurrenceRoot(doc.get());
    }
    epKernel::Instance* paint(epIllustration::LayerGroup* folder)
    {
        epKernel::Transaction* t = start("paint");
        epKernel::Instance* made = folder->createPaintLayer(-1, epIllustration::eChannelModeColor);
        end(t);
        return made;
    }
    epKernel::Instance* folder(epIllustration::LayerGroup* in)
    {
        epKernel::Transaction* t = start("folder");
        epKernel::Instance* made = in->createLayerFolder(-1);
        end(t);
        return made;
    }
    void select(std::vector<epKernel::Instance*> list)
    {
        epKernel::Transaction* t = start("select");
        root->setSelectedLayer(list[0], true, epIllustration::eSetReplace, epIllustration::LayerGroup::eBuildNow);
        for (size_t i = 1; i < list.size(); ++i)
            root->setSelectedLayer(list[i], false, epIllustration::eSetAdd, epIllustration::LayerGroup::eBuildNow);
        end(t);
    }
    // Runs a one-shot command: start, set, apply, end.
    template <class Tool, class Set>
    int run(kr::Reference<Tool> tool, Set set)
    {
        if (!tool->start(view.get()))
            return -1;
        set(*tool);
        const int result = tool->apply(tool->getOperationName());
        tool->end(false, true, false);
        return result;
    }
    static epIllustration::LayerGroupItem* item(epKernel::Instance* i) { return epIllustration::LayerGroupItem::getLayerGroupItem(i); }
    static ilSmartImage* pixelsOf(epKernel::Instance* layer)
    {
        kr::TempReference<ilWQMImage> raster =
            epIllustration::PaintLayer::getPaintLayer(layer)->getPaintImg()->getWQMImage(false);
        return ilSmartImage::As_ilSmartImage(raster.get());
    }
    // Paints w by h pixels of the layer with the colour where the picture
    // (row by row; everywhere without one) is set, as one step.
    void fill(epKernel::Instance* layer, int w, int h, const uint8_t* picture, uint32_t colour)
    {
        kr::TempReference<ilZTMemoryImg> source(new ilZTMemoryImg(ilSize(w, h, 4), ilTypeUChar, ilOrderInterleaved));
        auto* out = static_cast<uint32_t*>(source->getDataPtr());
        for (int i = 0; i < w * h; ++i)
            out[i] = !picture || picture[i] ? colour : 0u;
        epKernel::Transaction* t = start("fill");
        pixelsOf(layer)->copyTile3D(0, 0, 0, w, h, 1, source.get(), 0, 0, 0);
        end(t);
    }
};

}  // namespace tooltest
