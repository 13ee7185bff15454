// A page with one vector layer for the text tools, shown in a view, with
// the connected text services and the offscreen Qt application that
// measures text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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

// The document's bytes as saved now to the path (removed after), or
// "save failed".
inline std::string savedBytes(epKernel::Document* doc, const std::string& path)
{
    kr::vector<epKernel::Entity*> members;
    doc->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (e && e->isGroup())
            static_cast<epKernel::Group*>(e)->setDirtyPersistence(true, true);
    doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    if (!doc->save(false, false))
        return "save failed";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    unlink(path.c_str());
    return s.str();
}

}  // namespace texttest
