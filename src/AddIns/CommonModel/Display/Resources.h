// The bitmaps and cursors of on-canvas handles, by resource group path and
// name. Every image file is decoded once per process and shared by every
// resource that names it; cursors are kept by the UI toolkit.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krImage {
class Image;
}
namespace krUI {
class Cursor;
}
namespace epSupport {
class ResourceCursor;
class ResourceImage;
class ResourceNode;
}  // namespace epSupport

namespace epCommonModel {

class CURVEWRIGHT_API Resources {
public:
    static Resources& getInstance();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // Borrowed pointers: images live as long as the process, cursors as
    // long as the toolkit keeps them. Null for anything missing.
    krImage::Image* getImage(epSupport::ResourceImage* resource);
    krImage::Image* getImage(const krString::CString& group, const krString::CString& name);
    // False (and an empty list) when the group path finds no node; else
    // one entry per name, in order, null for the missing.
    bool getImages(const krString::CString& group, const kr::vector<krString::CString>& names,
                   kr::vector<krImage::Image*>& images);
    krUI::Cursor* getCursor(epSupport::ResourceCursor* resource);
    krUI::Cursor* getCursor(const krString::CString& group, const krString::CString& name);
    bool getCursors(const krString::CString& group, const kr::vector<krString::CString>& names,
                    kr::vector<krUI::Cursor*>& cursors);
    krUI::Cursor* getCursor(const krString::CString& cursorName, const krString::IString& file,
                            const krLinear::Point2& hotSpot);

private:
    Resources();
    ~Resources();
    epSupport::ResourceNode* _findNode(const krString::CString& group) const;

    kr::unordered_map<krString::IString, kr::Reference<krImage::Image>> m_images;
};

}  // namespace epCommonModel
