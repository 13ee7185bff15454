// The transform handles' look group, made once per test program with
// images of known sizes, so that every drawing test sees the same look.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/OS/Filename.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

namespace maniptest {

inline krString::CString cs(const char* s) { return krString::CString(s); }

// The transform handles' look group with a few images of known sizes;
// "pivot_inactive", "translate_inactive" and every toggle image but the
// default are missing.
struct Look {
    std::string dir;
    // Full paths of the images add() wrote, in that order; the destructor deletes exactly these.
    std::vector<std::string> files;
    Look()
    {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/handledrawXXXXXX";
        dir = mkdtemp(pattern);
        epSupport::ResourceNode* node =
            epSupport::ResourceManager::getInstance().createNode(cs("ui|epIllustration|TransformManipWarp"));
        add(node, "pivot_default", 10, 6);
        add(node, "pivot_highlight", 12, 12);
        add(node, "pivot_crosshair", 20, 20);
        add(node, "localglobal_toggle_default", 16, 8);
        add(node, "auxiliary_line", 4, 40);
        add(node, "translate_default", 8, 16);
        add(node, "translate_highlight", 8, 16);
        add(node, "rotate_default", 14, 14);
        add(node, "rotate_inactive", 10, 10);
        add(node, "rotate_background", 20, 20);
        add(node, "rotate_background_inactive", 22, 22);
        add(node, "flip_default", 6, 12);
        add(node, "scale_x_default", 7, 7);
        add(node, "scale_y_default", 9, 9);
        add(node, "scale_bi_default", 11, 11);
        add(node, "reset_bias_normal", 8, 8);
        add(node, "reset_bias_normal45", 10, 10);
        node->bind();
    }
    ~Look()
    {
        // The images go first, because rmdir removes only an empty directory.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // Writes a w x h image and links it to the node in two steps: the path is registered under
    // "hd_" plus the name, and the node's type, under the plain name, refers to that definition.
    // So "pivot_default" becomes pivot_default.png in dir, defined as "hd_pivot_default".
    void add(epSupport::ResourceNode* node, const char* name, int w, int h)
    {
        const std::string path = dir + "/" + name + ".png";
        // Four bytes a pixel, matching the 4 channels of 8 bits declared below: 10 x 6 takes 240
        // bytes. Each byte is 200, alpha included.
        std::vector<uint8_t> pixels(size_t(w * h * 4), 200);
        krImage::SourceImgInfo info;
        info.width = w;
        info.height = h;
        info.channels = 4;
        info.bitsPerChannel = 8;
        EXPECT_TRUE(krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), info,
                                       pixels.data()));
        files.push_back(path);
        const std::string defn = std::string("hd_") + name;
        epSupport::ResourceManager::getInstance().addFileDefn(
            cs(defn.c_str()), new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
        node->addType(cs(name), new epSupport::ResourceImage(cs(defn.c_str())));
    }
    // The local static is built by the first call, and later calls do nothing. It is destroyed at
    // normal program exit, so the image files stay on disk while tests run.
    static void ensure() { static Look look; }
};

}  // namespace maniptest
