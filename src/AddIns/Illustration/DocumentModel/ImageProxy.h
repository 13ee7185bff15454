// The proxy behind which an image's pixels are stored: a packet file of
// its own in the document, read only when the pixels are needed. Raster
// images are counted by the raster engine's own count, so the proxy holds
// them through it.
#pragma once

#include "Kernel/Persistence/PFObjectProxy.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API ImageObjectProxy : public epKernel::IPFObjectProxy {
public:
    ImageObjectProxy(ilWQMImage* image, const epKernel::Type* type) : m_type(type)
    {
        m_image = image;
        // Made with pixels, it holds changes nobody saved yet.
        setDirtyPersistence(image != nullptr);
    }
    const krString::IString& getId() const override { return m_id; }
    // Stream references of images are their addresses as paged images.
    void* getPFObject() const override { return static_cast<void*>(m_image.get()); }
    const epKernel::Type* getPFObjectType() const override { return m_type; }
    void setId(const krString::IString& id) override { m_id = id; }
    void setPFObject(void* object) override { m_image = static_cast<ilWQMImage*>(object); }
    void setPFObjectType(const epKernel::Type& type) override { m_type = &type; }
    void onLoaded() override
    {
        if (isLoaded())
            notify();
    }
    void deepCopy(epKernel::IPFObjectProxy* other) override
    {
        IPFObjectProxy::deepCopy(other);
        if (!other)
            return;
        m_image = static_cast<ilWQMImage*>(other->getPFObject());
        m_type = other->getPFObjectType();
    }
    ilWQMImage* image() const { return m_image.get(); }

protected:
    ~ImageObjectProxy() override = default;

private:
    krString::IString m_id;
    kr::TempReference<ilWQMImage> m_image;
    const epKernel::Type* m_type;
};

}  // namespace epIllustration
