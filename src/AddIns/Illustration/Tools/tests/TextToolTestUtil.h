// A page with one vector layer for the text tools, shown in a view, with
// the connected text services and the offscreen Qt application that
// measures text.
#pragma once

#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/Tools/tests/ToolsTestUtil.h"

namespace texttest {

struct TextPage : tooltest::Page {
    vctest::ConnectedStrokes connected;
    epIllustration::VectorLayer* layer = nullptr;
    TextPage()
    {
        vctest::offscreenApp();
        vctest::registerContentTypes();
        epKernel::Transaction* t = start("layer");
        doc->setSize(400, 300);
        layer = epIllustration::VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        end(t);
    }

    // A text in the layer with a string, a font of that size and a box.
    epIllustration::VectorText* text(const char* s, double pointSize, krLinear::Point2 at, int w, int h)
    {
        epKernel::Transaction* t = start("text");
        kr::Reference<epIllustration::VectorText> made = epIllustration::VectorText::create(layer, 6);
        kr::Reference<epIllustration::FontInfo> font = epIllustration::FontInfo::create(layer, 6);
        font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
        font->setPointSize(pointSize);
        made->setFontInfo(font);
        made->setString(krString::IString(s, krString::UTF8Encoding));
        made->setBoundingBox(at, w, h);
        end(t);
        return made.get();
    }
    int pointsInLayer() const
    {
        kr::vector<epKernel::Entity*> all;
        layer->getAllEntities(all);
        int n = 0;
        for (epKernel::Entity* e : all)
            n += epCommonModel::Point3d::getAsPoint3d(e) != nullptr;
        return n;
    }
};

// Counts the emissions of a signal.
struct Counter : krRTB::SignalClient {
    int count = 0;
    int last = -1;
    void hit() { ++count; }
    void hitWith(int v)
    {
        ++count;
        last = v;
    }
};

}  // namespace texttest
