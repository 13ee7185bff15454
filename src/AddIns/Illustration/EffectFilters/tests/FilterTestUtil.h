// The kernel started once with the graph's, the images' and the effects'
// types, a document with one group that holds the filters and images of a
// test, and a recorder of the layer damage the filters ask for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace fxtest {

epKernel::AddIn* addIn();

struct FilterDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<epKernel::OccurrenceRoot> view;
    explicit FilterDoc(int flags = 2);
    ~FilterDoc();
    // A four-channel image entity of the group, filled with the word.
    epIllustration::Image* image(uint32_t word = 0);
    epKernel::Transaction* start(const char* name);
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
};

// A hand-built effect link: input image, operator with its filters,
// output image, on a canvas of 64 x 64 unless told.
struct EffectChain {
    FilterDoc d;
    epIllustration::CanvasSizeLookup saved;
    epIllustration::Image* in;
    epIllustration::Image* out;
    epIllustration::EffectOperator* op;
    int width, height;
    explicit EffectChain(int width = 64, int height = 64);
    ~EffectChain();
    // Damages the input and runs the damage and the pixel pass.
    void run(const ilTile& viewable, const ilTile& expanded);
};

// Counts the damage requests while installed.
struct DamageRecorder {
    epIllustration::LayerDamageHook saved;
    DamageRecorder();
    ~DamageRecorder();
    int entire() const;
    int current() const;
    void clear();
};

inline ilSmartImage* smart(epIllustration::Image* image)
{
    return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
}

// Premultiplied bytes as the image's word: red in the low byte.
inline uint32_t rgba(int r, int g, int b, int a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

inline uint8_t byteOf(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

// The chain's filter of the class.
template <class F>
F* filterOf(EffectChain& c)
{
    for (epIllustration::EffectFilter* f : c.op->getFilters())
        if (F* g = dynamic_cast<F*>(f))
            return g;
    return nullptr;
}

// The pixels of the image over the tile, set and read as words.
void setPixels(epIllustration::Image* image, int x0, int y0, int w, const std::vector<uint32_t>& words);
void damage(epIllustration::Image* image, const ilTile& t);

krString::IString wide(const std::string& s);

// A folder removed with its content at the end of the test.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
};

}  // namespace fxtest
