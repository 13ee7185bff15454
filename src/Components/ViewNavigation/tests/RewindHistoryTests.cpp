// The rewind history: recording navigations, the element limit, the
// timeline's bracket and weights, and the thumbnails it owns.
#include "NavTestSupport.h"

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"

#include <string>
#include <vector>

using namespace Orbwell;
using NavTest::VectorNear;

// Turns each callback into a string so that tests can compare both the events and their order.
struct RewindLog : RewindHistoryObserver {
    explicit RewindLog(RewindHistory* h) : RewindHistoryObserver(h) {}
    std::vector<std::string> events;
    void OnCurrentElementChanged(int i) override { events.push_back("current " + std::to_string(i)); }
    void OnElementAdded(int i, const CameraParameters&) override { events.push_back("added " + std::to_string(i)); }
    void OnElementUpdated(int i, const CameraParameters&) override
    {
        events.push_back("updated " + std::to_string(i));
    }
    void OnElementRemoved(int i) override { events.push_back("removed " + std::to_string(i)); }
    void OnHistoryCleared() override { events.push_back("cleared"); }
    void OnTimelineClosed() override { events.push_back("closed"); }
    void OnTimelineOpened() override { events.push_back("opened"); }
    void OnBracketMoved(int i, double w) override
    {
        // std::to_string writes a double with six decimals, so a weight of one half reads
        // "0.500000".
        events.push_back("bracket " + std::to_string(i) + " " + std::to_string(w));
    }
};

// Member order matters: the history is destroyed before the renderer, which it needs to release
// its thumbnails, but after the log that observes it.
struct RewindFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    RewindHistory history;
    RewindLog log{&history};
    RewindFixture()
    {
        // The renderer and thumbnail size are set before any element is added, because adding one
        // without a picture makes the history create a thumbnail through the renderer.
        history.SetOrbwell(&host);
        history.SetRenderer(&renderer);
        history.SetViewportSize(1024, 768);
        history.SetThumbnailSize(64);
        history.SetThumbnailGapSize(4);
        history.AddObserver(&log);
    }
    // Clearing while the log still exists leaves no elements for the history's own destructor to
    // drop after its observer is gone.
    ~RewindFixture() override { history.ClearHistory(); }
    // The cameras differ only in x, so position.x tells which element a test has in hand.
    static CameraParameters At(double x)
    {
        return NavHost::MakeCamera(Vector3(x, 0, 10), Vector3(x, 0, 0), Vector3(0, 1, 0));
    }
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            history.AddHistoryElement(At(i), nullptr);
    }
};

TEST_F(RewindFixture, TheLimitDropsTheOldestFirst)
{
    Fill(100);
    log.events.clear();
    // The history holds 100 elements by default. The oldest goes first and the rest move down by
    // one, so the new element gets index 99, not 100, and index 0 now holds x = 1.
    EXPECT_EQ(history.AddHistoryElement(At(100), nullptr), 99);
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "removed 0");
    EXPECT_EQ(log.events.back(), "added 99");
    CameraParameters c;
    ASSERT_TRUE(history.GetElementCamera(0, c));
    EXPECT_EQ(c.position.x, 1.0);
    EXPECT_EQ(renderer.livePictures, 100); // one thumbnail per element

    // Zero means no limit: 100 + 20 elements all stay.
    history.SetMaxHistorySize(0);
    Fill(20);
    EXPECT_EQ(history.GetElementCount(), 120);
    history.ClearHistory();
    Fill(30);
    // Lowering the limit trims at once. Of 30 elements the oldest 20 go, so x = 20 moves to index
    // 0 and the current index follows its element from 29 to 9.
    history.SetMaxHistorySize(10);
    EXPECT_EQ(history.GetElementCount(), 10);
    ASSERT_TRUE(history.GetElementCamera(0, c));
    EXPECT_EQ(c.position.x, 20.0);
    EXPECT_EQ(history.GetCurrentElementIndex(), 9);
}

TEST_F(RewindFixture, RecordingMidHistoryDropsTheLaterElementsLastFirst)
{
    Fill(4);
    ASSERT_TRUE(history.SetCurrentElementIndex(1));
    log.events.clear();
    // Beginning a record cuts off everything after the current element and overwrites that element
    // with the starting camera. Removing from the end keeps each reported index valid, as no
    // remaining element shifts.
    ASSERT_TRUE(history.BeginElementRecord(At(7)));
    const std::vector<std::string> expected = {"removed 3", "removed 2", "updated 1"};
    EXPECT_EQ(log.events, expected);
    CameraParameters c;
    history.GetElementCamera(1, c);
    EXPECT_EQ(c.position.x, 7.0);
    // The navigation ends elsewhere: one new element.
    ASSERT_TRUE(history.EndElementRecord(At(8)));
    // The elements are now x = 0, 7 and 8: the start of the navigation replaced element 1, and its
    // end was appended.
    EXPECT_EQ(history.GetElementCount(), 3);
    EXPECT_EQ(history.GetCurrentElementIndex(), 2);
    // A begin and end on the same camera add nothing.
    history.BeginElementRecord(At(8));
    history.EndElementRecord(At(8));
    EXPECT_EQ(history.GetElementCount(), 3);
    // With recording off nothing is recorded, and the next end is refused.
    history.SetRecordEnabled(false);
    EXPECT_FALSE(history.BeginElementRecord(At(9)));
    history.SetRecordEnabled(true);
    // An end needs a begin that was accepted. Turning recording back on does not revive the
    // refused one.
    EXPECT_FALSE(history.EndElementRecord(At(9)));
    EXPECT_EQ(history.GetElementCount(), 3);
}

TEST_F(RewindFixture, TimelineWeighsTheTwoNeighboursOfTheBracket)
{
    Fill(3);
    // The current element's thumbnail is centred on the opening point. Neighbours are 64 + 4 = 68
    // apart, which gives 432 and 364 to its left.
    history.OpenTimeline(Vector2(500, 300), At(2));
    EXPECT_TRUE(history.IsTimelineOpen());
    EXPECT_FALSE(history.BeginElementRecord(At(5))); // refused while open
    // Thumbnails at 364, 432, 500.
    std::vector<double> centres;
    for (int i = 0; i < 3; ++i)
        centres.push_back(history.GetElementThumbnail(i)->GetPosition().x);
    EXPECT_EQ(centres, (std::vector<double>{364, 432, 500}));

    // 466 is 34 from both 432 and 500, too far to snap to either. The bracket reports the left
    // neighbour, 1, with weight 34 / 68 = 0.5, and the camera is the mean of x = 1 and x = 2.
    history.SlideTimeline(Vector2(466, 300));
    EXPECT_EQ(log.events.back(), "bracket 1 0.500000");
    CameraParameters c;
    ASSERT_TRUE(history.GetInterpolatedCamera(c));
    EXPECT_TRUE(VectorNear(c.position, Vector3(1.5, 0, 10), 1e-12));
    EXPECT_TRUE(VectorNear(c.target, Vector3(1.5, 0, 0), 1e-12));
    EXPECT_TRUE(VectorNear(c.upVector, Vector3(0, 1, 0), 1e-12));

    history.Draw(At(2));
    EXPECT_EQ(renderer.CountOf("resource 91"), 1); // the bracket, not snapped
    EXPECT_EQ(renderer.CountOf("resource 89"), 3);

    // Closing settles on a whole element. From the exact midpoint the lower index becomes current,
    // and the transition leads to its own camera, not to the blended one.
    history.CloseTimeline(Vector2());
    EXPECT_EQ(history.GetCurrentElementIndex(), 1);
    EXPECT_TRUE(history.GetTransitionCamera(c));
    EXPECT_EQ(c.position.x, 1.0);
}

TEST_F(RewindFixture, TheBracketSnapsWithinFourAndHoldsUntilSixteen)
{
    Fill(3);
    history.OpenTimeline(Vector2(500, 300), At(2));
    // A fresh opening starts snapped to the current thumbnail.
    history.SlideTimeline(Vector2(490, 300));
    // 10 away is too far to start a snap, so only the hold from the opening keeps the bracket at
    // 500.
    EXPECT_EQ(history.GetBracketPosition().x, 500.0);
    history.SlideTimeline(Vector2(484, 300)); // 16 away: released
    EXPECT_EQ(history.GetBracketPosition().x, 484.0);
    history.SlideTimeline(Vector2(435, 300)); // within 4 of 432
    EXPECT_EQ(history.GetBracketPosition().x, 432.0);
    // 12 away from 432 would not start a snap, but it does not break an existing one either. The
    // two distances keep the bracket from flickering at the edge.
    history.SlideTimeline(Vector2(420, 300)); // still within 16
    EXPECT_EQ(history.GetBracketPosition().x, 432.0);
    CameraParameters c;
    // While snapped, the camera is the element's own, with no share from a neighbour.
    history.GetInterpolatedCamera(c);
    EXPECT_EQ(c.position.x, 1.0);
    history.CloseTimeline(Vector2());
}

TEST_F(RewindFixture, SteppingBackEndsOnTheElementsCameraExactly)
{
    Fill(3);
    ASSERT_TRUE(history.ShiftBackOneElement());
    ASSERT_TRUE(history.ShiftBackOneElement());
    // From index 2, two steps reach 0. The third is refused and leaves the current element alone,
    // so the transition below still leads to element 0.
    EXPECT_FALSE(history.ShiftBackOneElement());
    CameraParameters element;
    ASSERT_TRUE(history.GetTransitionCamera(element));
    TransitionShotParameters p;
    p.camera = element;
    p.duration = 0.5;
    p.ease = 1.0;
    host.BeginShot(p);
    // A shot of 0.5 in steps of 0.125 takes about four frames. The comparison afterwards has no
    // tolerance, so the last frame must set the target camera itself rather than a computed
    // approximation.
    while (host.IsShotActive())
        Frame(0.125);
    EXPECT_TRUE(NavTest::ExactlyEqual(host.GetHostCamera(), element));
    EXPECT_TRUE(history.ShiftForwardOneElement());
    EXPECT_EQ(history.GetCurrentElementIndex(), 1);
}

TEST_F(RewindFixture, RefusedIndicesAndOwnedThumbnails)
{
    Fill(2);
    // With two elements the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(history.SetCurrentElementIndex(2));
    EXPECT_FALSE(history.SetCurrentElementIndex(-1));
    EXPECT_EQ(history.GetElementThumbnail(5), nullptr);
    CameraParameters c;
    EXPECT_FALSE(history.GetElementCamera(2, c));
    EXPECT_FALSE(history.SetElementThumbnail(3, nullptr));
    DynamicIcon2D* replacement = renderer.CreateThumbnail(64, 64, At(0));
    // On success the history takes ownership of the new picture and destroys the one it replaces,
    // so the live count goes from 3 back to 2.
    EXPECT_TRUE(history.SetElementThumbnail(0, replacement));
    EXPECT_EQ(renderer.livePictures, 2);
    EXPECT_EQ(history.RemoveHistoryElements(0), 0);
    // A count above the number of elements is cut down to it, and the result is how many were
    // really removed. With nothing left, the current index is -1.
    EXPECT_EQ(history.RemoveHistoryElements(5), 2);
    EXPECT_EQ(renderer.livePictures, 0);
    EXPECT_EQ(history.GetCurrentElementIndex(), -1);
    EXPECT_FALSE(history.GetInterpolatedCamera(c));
    EXPECT_FALSE(history.AddObserver(nullptr));
    // A history destroyed with elements releases their thumbnails.
    {
        // This history gets neither a host nor a viewport: the renderer and a thumbnail size are
        // enough to make a picture. The renderer must outlive it, because its destructor hands the
        // picture back.
        RewindHistory scoped;
        scoped.SetRenderer(&renderer);
        scoped.SetThumbnailSize(64);
        scoped.AddHistoryElement(At(1), nullptr);
        EXPECT_EQ(renderer.livePictures, 1);
    }
    EXPECT_EQ(renderer.livePictures, 0);
}
