// The kernel started once with the graph's and the illustration's types, a
// document with one design-capture group holding hand-built chains, and a
// canvas size the operators find without an illustration document.
#pragma once

#include <cstdlib>
#include <memory>

#include <QGuiApplication>

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace optest {

// Fonts need a GUI application: one per test program (an inline
// function's static is one object across the program), on the offscreen
// platform, destroyed once at exit.
inline void ensureGuiApp()
{
    static std::unique_ptr<QGuiApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "graphoperatortests";
        static char* argv[] = {name, nullptr};
        return std::unique_ptr<QGuiApplication>(new QGuiApplication(argc, argv));
    }();
}

epKernel::AddIn* addIn();

inline int& canvasWidth()
{
    static int w = 0;
    return w;
}
inline int& canvasHeight()
{
    static int h = 0;
    return h;
}
inline bool testCanvasSize(epKernel::Entity&, int& w, int& h)
{
    w = canvasWidth();
    h = canvasHeight();
    return true;
}

// A canvas of the given size for the test; the lookup found is put back.
struct TestCanvas {
    epIllustration::CanvasSizeLookup saved;
    TestCanvas(int w, int h) : saved(epIllustration::setCanvasSizeLookup(&testCanvasSize))
    {
        canvasWidth() = w;
        canvasHeight() = h;
    }
    ~TestCanvas() { epIllustration::setCanvasSizeLookup(saved); }
};

struct ChainDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<epKernel::OccurrenceRoot> view;
    explicit ChainDoc(int flags = 2)
    {
        addIn();
        doc = epKernel::Document::create(flags);
        group = epDC::DCGroup::create(doc.get(), false, flags);
        group->getDefaultFrame();
        group->evaluate(nullptr);
        view = epKernel::OccurrenceRoot::create(nullptr);
    }
    ~ChainDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    template <class T>
    T* add(kr::Reference<T> e)
    {
        e->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
        return e.get();
    }
    // A four-channel image entity of the group, filled with the word.
    epIllustration::Image* image(uint32_t word = 0, int channels = 4)
    {
        kr::Reference<epIllustration::Image> made = epIllustration::Image::create(nullptr, 2);
        if (channels == 1)
            made->setNumChannel(1);
        const uint8_t byte = static_cast<uint8_t>(word);
        const ilPixel fill = channels == 1 ? ilPixel(ilTypeUChar, 1, &byte) : ilPixel(ilTypeUChar, 4, &word);
        made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(fill)), false);
        return add(made);
    }
    template <class Op>
    void wire(Op* op, epIllustration::Image* in, epIllustration::Image* out)
    {
        if (in)
            op->pushBackInput(epIllustration::names::roleInputImage(), in);
        if (out)
            op->pushBackOutput(epIllustration::names::roleOutputImage(), out);
    }
    epKernel::Transaction* start(const char* name);
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
};

inline ilSmartImage* smart(epIllustration::Image* image)
{
    return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
}

inline uint32_t pixel(epIllustration::Image* image, int x, int y) { return smart(image)->GetPixel(x, y); }

inline bool sameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}

}  // namespace optest
