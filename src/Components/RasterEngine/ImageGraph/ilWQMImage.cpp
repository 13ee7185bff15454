/*
 * Gives each image a generated id and manages its link to the seed image it starts from.
 * SetSeedImage swaps the link and its reference, and the destructor gives that reference back.
 * CollapseSeed shortens a chain of seeds by one link.
 */
#include "RasterEngine/ImageGraph/ilWQMImage.h"

#include "RasterEngine/ImageGraph/ilTileIter.h"

constinit const ilClassList ilWQMImage::classList("ilWQMImage", &ilImage::classList);

ilWQMImage::ilWQMImage() { m_imageId.generate(); }

ilWQMImage::ilWQMImage(const ilSize& size) : ilImage(size) { m_imageId.generate(); }

ilWQMImage::~ilWQMImage()
{
    ilImage* seed = m_seedImage;
    m_seedImage = nullptr;
    if (ilWQMImage* w = dynamic_cast<ilWQMImage*>(seed))
        w->unref();
}

void ilWQMImage::SetSeedImage(ilImage* image)
{
    // The new seed is held before the old one goes, so setting the same
    // seed again never deletes it.
    if (ilWQMImage* w = dynamic_cast<ilWQMImage*>(image))
        w->ref();
    ilImage* old = m_seedImage;
    // A seed that is not an ilWQMImage is stored without a reference being taken.
    m_seedImage = image;
    if (ilWQMImage* w = dynamic_cast<ilWQMImage*>(old))
        w->unref();
}

bool ilWQMImage::CollapseSeed()
{
    ilWQMImage* seed = dynamic_cast<ilWQMImage*>(m_seedImage);
    if (!seed)
        return false;
    ilWQMImage* seedSeed = dynamic_cast<ilWQMImage*>(seed->GetSeedImage());
    if (!seedSeed)
        return false;
    // The merge runs while the seed is still held. With A on B on C, B's changes go into C, then A
    // sits on C.
    seed->MergeChangesIntoSeed();
    SetSeedImage(seedSeed);
    return true;
}

ilTile ilWQMImage::getBounds() { return ilTile(0, 0, 0, m_size.x, m_size.y, m_size.z); }

ilTile ilBoundaryUnion(ilWQMImage* a, ilWQMImage* b) { return ilTileUnion(a->getBounds(), b->getBounds()); }

ilTile ilBoundaryIntersection(ilWQMImage* a, ilWQMImage* b)
{
    return ilTileIntersection(a->getBounds(), b->getBounds());
}
