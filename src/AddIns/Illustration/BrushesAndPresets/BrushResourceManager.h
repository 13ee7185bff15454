// The process-wide cache of the pictures brushes stamp with: texture and
// shape files loaded by name, once per process, as the raster engine's
// paint sources.
#pragma once

#include <map>

#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "drawdeck_export.h"

class ImagePaintObj;

namespace epIllustration {

class DRAWDECK_API BrushResourceManager : public kr::ReferenceCount {
public:
    // Made on first use; dropped when the add-in shuts down.
    static BrushResourceManager* getInstance();
    static void release(bool);

    // The cached source of the name, or a first load of it (a failed load
    // is kept as null too); size and channels of the first request count.
    kr::Reference<ImagePaintObj> getImagePaintObject(const krString::IString& name, int size, int luminance);
    kr::Reference<ImagePaintObj> createImagePaintObject(const krString::IString& name, int size, int luminance);
    void releaseResource();

    // The file a resource name stands for: a plain or relative name below
    // the resource folder, else below the user folder, matched without
    // regard to case; empty for absolute names, names that climb out with
    // "..", "NONE" and names no file has. Names come from documents, so
    // they never reach outside those folders.
    static krString::IString resolve(const krString::IString& name);
    // Folders other than the application's; empty texts restore them.
    static void setFolders(const krString::IString& resources, const krString::IString& user);

protected:
    BrushResourceManager() = default;
    ~BrushResourceManager() override;

private:
    std::map<krString::IString, kr::Reference<ImagePaintObj>> m_cache;
};

}  // namespace epIllustration
