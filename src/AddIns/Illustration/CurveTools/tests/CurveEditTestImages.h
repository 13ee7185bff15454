// Images of the curve-edit handles, declared for the tests: each a dark
// w by 8 picture, so that a square's width tells which image it was sized for.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/Resources.h"
#include "Kernel/Support/Resources.h"

namespace cttest {

// A dark w by 8 image under "ui|epIllustration|KCurveEdit", so that a
// square's width tells which image it was sized for.
inline void declareEditImage(const char* name, int w)
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/cteditXXXXXX";
        dir = mkdtemp(pattern);
    }
    const std::string path = dir + "/" + name + ".png";
    std::vector<krImage::Byte4> pixels(static_cast<size_t>(w * 8), krImage::Byte4{20, 20, 20, 255});
    krImage::SourceImgInfo info;
    info.width = w;
    info.height = 8;
    info.channels = 4;
    info.bitsPerChannel = 8;
    krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), info, pixels.data());
    const std::string defn = std::string("cte_") + name;
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    r.addFileDefn(krString::CString(defn.c_str()),
                  new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
    epSupport::ResourceNode* node = r.createNode(krString::CString("ui|epIllustration|KCurveEdit"));
    node->addType(krString::CString(name), new epSupport::ResourceImage(krString::CString(defn.c_str())));
    node->bind();
}

// Declared before the first slider or flip button loads its record.
inline void declareEditImages()
{
    static const bool done = [] {
        const struct {
            const char* name;
            int width;
        } images[] = {{"slider_passive", 20},     {"slider_hover", 21},      {"slider_active", 22},
                      {"slider_end_passive", 30}, {"slider_end_hover", 31},  {"slider_end_active", 32},
                      {"smoothAll_passive", 40},  {"smoothAll_active", 41},  {"other_normal", 50},
                      {"other_hover", 51},        {"other_pressed", 52}};
        for (const auto& i : images)
            declareEditImage(i.name, i.width);
        return true;
    }();
    (void)done;
}

}  // namespace cttest
