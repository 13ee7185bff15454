// A page with one vector layer for the text tools, shown in a view, with
// the connected text services and the offscreen Qt application that
// measures text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A save's packets by name, in file order: each starts with the packet header's magic
// line, and its name is the line after the header's "@" line.
inline std::vector<std::pair<std::string, std::string>> savedPackets(const std::string& bytes)
{
    static const std::string magic = "QuendrixOrvelIDDIlevrOxirdneuQ\n";
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = bytes.find(magic);
    while (at != std::string::npos) {
        const size_t next = bytes.find(magic, at + magic.size());
        const std::string packet = bytes.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const size_t header = packet.find("\n@\n", magic.size() + 1);
        const size_t name = header == std::string::npos ? header : packet.find("\n@\n", header + 3);
        if (name != std::string::npos) {
            const size_t end = packet.find('\n', name + 3);
            out.emplace_back(packet.substr(name + 3, end - name - 3), packet);
        }
        at = next;
    }
    return out;
}

// The names of the packets in which two saves differ.
inline std::vector<std::string> differingPackets(const std::string& a, const std::string& b)
{
    const auto va = savedPackets(a), vb = savedPackets(b);
    const std::map<std::string, std::string> pa(va.begin(), va.end()), pb(vb.begin(), vb.end());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : pa) {
        auto other = pb.find(name);
        if (other == pb.end() || other->second != bytes)
            names.push_back(name);
    }
    for (const auto& entry : pb)
        if (!pa.count(entry.first))
            names.push_back(entry.first);
    return names;
}

}  // namespace texttest
