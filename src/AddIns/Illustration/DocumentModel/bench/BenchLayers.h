// Pixels of a layer after a few strokes, for the benchmarks (one page of
// 128 x 128 in ten painted with noise, the rest of one colour), and the
// kernel started once with the illustration's types.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace benchlayers {

// The kernel started once for the benchmarks with every type of the
// illustration registered, under the program's own add-in object: a
// file's header names the add-in of its document type, and a file saved
// under another name is refused by the program ("Read Error: Failed"), as
// the program's files are here.
inline void startAddIn()
{
    static const bool started = [] {
        epKernel::AddIn* made = epIllustration::getIllustrationAddInObject();
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        epCommonModel::registerCurveModelTypes(made);
        int count = 0;
        const epIllustration::Manager::Registration* table = epIllustration::Manager::registrations(count);
        for (int i = 0; i < count; ++i)
            table[i].call(made);
        // The curves' solvers, as the program's kernel registers them: a
        // page whose vector layer holds a pool to solve (the desktop's
        // painted page) draws nothing without them.
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        epCommonModel::registerCurveModelSolvers();
        return true;
    }();
    (void)started;
}

inline void fillLayer(ilSmartImage* image, int side, uint32_t seed)
{
    const unsigned char solid[4] = {250, 240, 230, 255};
    image->fillTile(0, 0, side, side, solid);
    uint32_t v = seed;
    int page = 0;
    for (int y = 0; y < side; y += 128)
        for (int x = 0; x < side; x += 128, ++page) {
            if (page % 10 != 0)
                continue;
            for (int py = 0; py < 128; ++py)
                for (int px = 0; px < 128; ++px) {
                    v ^= v << 13;
                    v ^= v >> 17;
                    v ^= v << 5;
                    image->SetPixelExp(x + px, y + py, v);
                }
        }
}

}  // namespace benchlayers
