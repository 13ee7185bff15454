/*
 * Checks that locking by pixel position yields the page holding that pixel, or null outside the
 * image.
 */
#include <gtest/gtest.h>

#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

TEST(BlendPageLock, LocksThePageHoldingAPixel)
{
    kr::TempReference<ilZTMemoryImg> img(new ilZTMemoryImg(ilSize(8, 4, 1, 4), ilTypeUChar, ilOrderInterleaved));
    BlendState st;
    // Starts as a failure so that the ilStatusOk below has to come from the call.
    ilStatus status = ilStatusNoData;
    ilPage* page = st.lock_image_page_(img.get(), 5, 3, status, 512);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(ilStatusOk, status);
    EXPECT_EQ(img->getDataPtr(), page->getData());
    st.unlock_image_page_(img.get(), page);

    ilPage* outside = st.lock_image_page_(img.get(), 100, 0, status, 256);
    EXPECT_EQ(nullptr, outside) << "no page past the image";
    // The null page is handed back too, so unlocking has to accept it.
    st.unlock_image_page_(img.get(), outside);
}
