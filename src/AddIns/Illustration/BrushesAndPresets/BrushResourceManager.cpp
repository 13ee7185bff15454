/*
 * Turns the picture names found in brushes into files on disk and keeps the loaded paint sources.
 * A request goes from the cache to resolve(), which splits the name into components and walks them
 * down the resource folder and then the user folder, and from there to the image reader. The
 * single instance sits in a static slot that the add-in's shutdown signal empties. The folder
 * overrides are static as well, apart from the instance, so they outlast a release.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushResourceManager.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

namespace {

kr::Reference<BrushResourceManager>& resourceManagerSlot()
{
    static kr::Reference<BrushResourceManager> slot;
    return slot;
}

struct ResourceFolders {
    krString::IString resources, user;
};

ResourceFolders& resourceFolders()
{
    static ResourceFolders f;
    return f;
}

// A null text becomes an empty string, as std::string must not be built from a null pointer.
std::string resourceUtf8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

bool isResourceNamed(const krString::IString& name) { return !name.isEmpty() && name != krString::IString(u"NONE"); }

// The path components of a relative name; false for names that are
// absolute or step upwards.
bool resourceComponents(const std::string& name, std::vector<std::string>& out)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    std::string part;
    // The loop runs one step past the end and supplies a closing '/', so the last component is
    // stored like the others. "a\b/./c.png" gives a, b and c.png, while "a/../b" is refused even
    // though it would end up inside the folder.
    for (size_t i = 0; i <= name.size(); ++i) {
        const char ch = i < name.size() ? name[i] : '/';
        if (ch == '/' || ch == '\\') {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                out.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    return !out.empty();
}

// The entry of the folder spelled like `part`, exactly or else ignoring
// case (the first in listing order).
std::string findResourceEntry(const std::string& folder, const std::string& part)
{
    struct stat st;
    // An exact spelling wins without listing the folder.
    if (::stat((folder + "/" + part).c_str(), &st) == 0)
        return part;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (::strcasecmp(e->d_name, part.c_str()) == 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    if (names.empty())
        return std::string();
    // readdir has no fixed order, so sorting makes the pick repeatable: for "PAPER.png", with
    // "Paper.png" and "paper.png" present, it is "Paper.png".
    std::sort(names.begin(), names.end());
    return names.front();
}

std::string findResourceBelow(const std::string& folder, const std::vector<std::string>& parts)
{
    if (folder.empty())
        return std::string();
    std::string path = folder;
    for (const std::string& p : parts) {
        // Each step continues from the entry as spelled on disk and never goes back, so a sibling
        // folder that differs only in case is not tried when the file is missing from the first.
        const std::string entry = findResourceEntry(path, p);
        if (entry.empty())
            return std::string();
        path += "/" + entry;
    }
    struct stat st;
    // Only a regular file counts; a name that ends on a folder gives an empty path.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

}  // namespace

BrushResourceManager* BrushResourceManager::getInstance()
{
    kr::Reference<BrushResourceManager>& slot = resourceManagerSlot();
    if (slot.isNull()) {
        // Callers get a borrowed pointer that is good until release(). The signal is connected
        // only when an instance is made, and release() disconnects it, so making another one later
        // does not connect twice.
        slot = kr::Reference<BrushResourceManager>(new BrushResourceManager());
        if (epKernel::AddIn* addIn = getAddIn())
            addIn->getShutdownSignal().connect(&BrushResourceManager::release);
    }
    return slot.get();
}

void BrushResourceManager::release(bool)
{
    if (epKernel::AddIn* addIn = getAddIn())
        addIn->getShutdownSignal().disconnect(&BrushResourceManager::release);
    resourceManagerSlot() = kr::Reference<BrushResourceManager>();
}

BrushResourceManager::~BrushResourceManager() { releaseResource(); }

void BrushResourceManager::setFolders(const krString::IString& resources, const krString::IString& user)
{
    // The cache is left as it is: names already looked up, failed ones included, keep their result
    // until releaseResource().
    resourceFolders().resources = resources;
    resourceFolders().user = user;
}

krString::IString BrushResourceManager::resolve(const krString::IString& name)
{
    if (!isResourceNamed(name))
        return krString::IString();
    std::vector<std::string> parts;
    if (!resourceComponents(resourceUtf8(name), parts))
        return krString::IString();
    epSupport::ApplicationFiles& files = epSupport::ApplicationFiles::getInstance();
    const krString::IString resources = resourceFolders().resources.isEmpty() ? files.getResourceLocation() : resourceFolders().resources;
    const krString::IString user = resourceFolders().user.isEmpty() ? files.getUserDirectory() : resourceFolders().user;
    // The resource folder comes first, so a match there hides a user file of the same name, even
    // if only the user file matches in case.
    for (const krString::IString& folder : {resources, user}) {
        const std::string found = findResourceBelow(resourceUtf8(folder), parts);
        if (!found.empty())
            return krString::IString(found.c_str(), krString::UTF8Encoding);
    }
    return krString::IString();
}

kr::Reference<ImagePaintObj> BrushResourceManager::createImagePaintObject(const krString::IString& name, int size,
                                                                           int luminance)
{
    // This path bypasses the cache, so each call resolves and reads the file again.
    const krString::IString path = resolve(name);
    if (path.isEmpty())
        return kr::Reference<ImagePaintObj>();
    kr::TempReference<ilWQMImage> picture = imageIOReadImage2(path, size, luminance);
    if (picture.isNull())
        return kr::Reference<ImagePaintObj>();
    return kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(picture.get())));
}

kr::Reference<ImagePaintObj> BrushResourceManager::getImagePaintObject(const krString::IString& name, int size,
                                                                        int luminance)
{
    if (!isResourceNamed(name))
        return kr::Reference<ImagePaintObj>();
    auto it = m_cache.find(name);
    if (it != m_cache.end())
        return it->second;
    kr::Reference<ImagePaintObj> made = createImagePaintObject(name, size, luminance);
    // A null result is stored too, so a missing file is not searched for at every request; one
    // added later is seen only after releaseResource().
    m_cache[name] = made;
    return made;
}

// Sources already handed out live on through their holders' references.
void BrushResourceManager::releaseResource() { m_cache.clear(); }

}  // namespace epIllustration
