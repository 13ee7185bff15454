// Base of the images that hold pixels of their own: an identity, a time
// stamp, content bounds and a seed image whose pixels this image starts from
// and into which its changes can be merged.
#pragma once

#include <cstdint>

#include "Base/OS/SysInfo.h"
#include "RasterEngine/ImageGraph/ilImage.h"

class PIXELFORGE_API ilWQMImage : public ilImage {
public:
    static const ilClassList classList;

    ilWQMImage();
    explicit ilWQMImage(const ilSize& size);
    // The seed reference dies with the image, so a dropped layer does not
    // keep the layers under it alive.
    ~ilWQMImage() override;

    const ilClassList* getClassId() const override { return &classList; }

    krOS::Uuid getImageId() const { return m_imageId; }
    int64_t getTimeStamp() const { return m_timeStamp; }

    virtual void MergeChangesIntoSeed() = 0;
    virtual bool CollapseSeed();
    virtual ilImage* GetSeedImage() { return m_seedImage; }
    virtual ilTile getBounds();
    virtual void setTimeStamp() {}

protected:
    virtual void SetSeedImage(ilImage* image);

    krOS::Uuid m_imageId;
    int64_t m_timeStamp = 0;
    ilImage* m_seedImage = nullptr;
};

PIXELFORGE_API ilTile ilBoundaryUnion(ilWQMImage* a, ilWQMImage* b);
PIXELFORGE_API ilTile ilBoundaryIntersection(ilWQMImage* a, ilWQMImage* b);
