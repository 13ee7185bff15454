/*
 * Turns resource names into images and cursors for the display code. A group name leads to the
 * closest resource node, the node to a resource, and the resource to a file. Loaded images stay in
 * a map keyed by filename, while cursor requests go on to the application object each time.
 * Lookups that fail give null, so callers have to check what they get.
 */
#include "AddIns/CommonModel/Display/Resources.h"

#include "Base/OS/Filename.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"
#include "Widgets/Cursor.h"
#include "Widgets/QtApplication.h"

namespace epCommonModel {

Resources& Resources::getInstance()
{
    // Built on the first call and kept until the program exits, so the images it holds are shared
    // by all callers.
    static Resources instance;
    return instance;
}

Resources::Resources() = default;
Resources::~Resources() = default;

epSupport::ResourceNode* Resources::_findNode(const krString::CString& group) const
{
    return epSupport::ResourceManager::getInstance().findClosestNode(group);
}

krImage::Image* Resources::getImage(epSupport::ResourceImage* resource)
{
    // Lets the lookups by name pass on the result of findImage unchecked.
    if (!resource)
        return nullptr;
    const krString::IString file = resource->getFilename();
    // Two resources that name the same file share one image. The map keeps the reference, so
    // callers get a bare pointer they do not own.
    auto it = m_images.find(file);
    if (it != m_images.end())
        return it->second.get();
    // An unbound resource has no file: that fails to load like a missing one.
    kr::Reference<krImage::TypedImage<krImage::Byte4>> image(new krImage::TypedImage<krImage::Byte4>());
    // A failure is not remembered: the next request for the same file tries to load it again.
    if (file.isEmpty() || !krImage::loadImage(krOS::Filename(file), *image, true)) {
        resource->debug("Failed to load");
        return nullptr;
    }
    m_images.insert(file, kr::Reference<krImage::Image>(image.get()));
    return image.get();
}

krImage::Image* Resources::getImage(const krString::CString& group, const krString::CString& name)
{
    epSupport::ResourceNode* node = _findNode(group);
    if (!node || name.isEmpty())
        return nullptr;
    return getImage(node->findImage(name));
}

bool Resources::getImages(const krString::CString& group, const kr::vector<krString::CString>& names,
                          kr::vector<krImage::Image*>& images)
{
    images.clear();
    epSupport::ResourceNode* node = _findNode(group);
    if (!node)
        return false;
    // An empty name or a failed load still takes a slot, so images[i] always belongs to names[i];
    // three names with an empty second one give three entries, the middle one null. True therefore
    // says only that the group was found.
    for (const krString::CString& name : names)
        images.push_back(name.isEmpty() ? nullptr : getImage(node->findImage(name)));
    return true;
}

krUI::Cursor* Resources::getCursor(epSupport::ResourceCursor* resource)
{
    if (!resource)
        return nullptr;
    return getCursor(resource->getCursorName(), resource->getFilename(), resource->getOrigin());
}

krUI::Cursor* Resources::getCursor(const krString::CString& group, const krString::CString& name)
{
    epSupport::ResourceNode* node = _findNode(group);
    if (!node || name.isEmpty())
        return nullptr;
    return getCursor(node->findCursor(name));
}

bool Resources::getCursors(const krString::CString& group, const kr::vector<krString::CString>& names,
                           kr::vector<krUI::Cursor*>& cursors)
{
    cursors.clear();
    epSupport::ResourceNode* node = _findNode(group);
    if (!node)
        return false;
    // Keeps one slot per name as getImages does, with null where no cursor results.
    for (const krString::CString& name : names)
        cursors.push_back(name.isEmpty() ? nullptr : getCursor(node->findCursor(name)));
    return true;
}

krUI::Cursor* Resources::getCursor(const krString::CString& cursorName, const krString::IString& file,
                                   const krLinear::Point2& hotSpot)
{
    // Without the host's toolkit there are no cursors to make.
    if (!krUI::QtApplicationObject::haveApplicationObject())
        return nullptr;
    return krUI::QtApplicationObject::getInstance().createCursor(krString::IString(cursorName, krString::MultibyteEncoding), file, hotSpot);
}

}  // namespace epCommonModel
