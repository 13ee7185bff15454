#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ViewCamera.h"

namespace {

// Steps the running fit to its end, as the canvas's timer does.
void settle(krHost::ViewCamera& camera)
{
    for (int i = 0; i < 300 && camera.isMoving(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        camera.step();
    }
    ASSERT_FALSE(camera.isMoving());
}

struct View {
    double cx, cy, upp;
};

View fittedAt(int width, int height)
{
    krHost::ViewCamera camera;
    camera.setViewport(width, height);
    camera.fit(-700, 20, 300, 480);
    settle(camera);
    return {camera.centreX(), camera.centreY(), camera.unitsPerPixel()};
}

} // namespace

// A window that reaches its size after Home (the window system frames it
// late) shows the drawing as Home at that size does, whether the size
// comes during the fit or after it.
TEST(ViewCamera, HomeFramesForTheSizeTheWindowSettlesAt)
{
    const View wanted = fittedAt(1916, 1057);
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "resized during the fit" : "resized after the fit");
        krHost::ViewCamera camera;
        camera.setViewport(1920, 1061);
        camera.fit(-700, 20, 300, 480);
        if (!during)
            settle(camera);
        camera.setViewport(1916, 1057);
        settle(camera);
        EXPECT_NEAR(camera.centreX(), wanted.cx, 1e-9);
        EXPECT_NEAR(camera.centreY(), wanted.cy, 1e-9);
        EXPECT_NEAR(camera.unitsPerPixel(), wanted.upp, 1e-12);
    }
}

// Once the user moves the view, a new size keeps the centre and the scale.
TEST(ViewCamera, AResizeAfterAZoomOrPanKeepsTheView)
{
    for (int move = 0; move < 3; ++move) {
        SCOPED_TRACE(move);
        krHost::ViewCamera camera;
        camera.setViewport(1920, 1061);
        camera.fit(-700, 20, 300, 480);
        settle(camera);
        if (move == 0) {
            camera.zoomAt(300, 200, 1.25);
        } else if (move == 1) {
            camera.beginPan(500, 500);
            camera.movePan(540, 520);
            camera.endPan();
        } else {
            camera.setView(10, 20, 0.5);
        }
        settle(camera);
        const View before{camera.centreX(), camera.centreY(), camera.unitsPerPixel()};
        camera.setViewport(1200, 700);
        settle(camera);
        EXPECT_NEAR(camera.centreX(), before.cx, 1e-9);
        EXPECT_NEAR(camera.centreY(), before.cy, 1e-9);
        EXPECT_NEAR(camera.unitsPerPixel(), before.upp, 1e-12);
    }
}
