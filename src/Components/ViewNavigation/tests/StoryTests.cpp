// Stories, sequences and shot specifications: defaults, the records each
// shot type starts, list operations and moves.
#include "NavTestSupport.h"

#include "ViewNavigation/Story.h"

#include <stdexcept>

using namespace Orbwell;

namespace {

// Keeps the last record of each kind of shot started.
class StoryShotLog : public NavHost::TestCamera {
public:
    using NavHost::TestCamera::BeginShot;
    ZoomShotParameters zoom;
    CraneShotParameters crane;
    LookShotParameters look;
    OrbitShotParameters orbit;
    PanZoomShotParameters panZoom;
    TrackShotParameters track;
    TransitionShotParameters transition;
    KeyframeShotParameters keyframes;
    std::string last;
    // These overrides only record: nothing is passed on to the base class, so no shot runs. The
    // using declaration keeps the base's remaining BeginShot overloads visible, which the
    // overrides would otherwise hide.
    bool BeginShot(const ZoomShotParameters& p) override { return Keep(zoom, p, "zoom"); }
    bool BeginShot(const CraneShotParameters& p) override { return Keep(crane, p, "crane"); }
    bool BeginShot(const LookShotParameters& p) override { return Keep(look, p, "look"); }
    bool BeginShot(const OrbitShotParameters& p) override { return Keep(orbit, p, "orbit"); }
    bool BeginShot(const PanZoomShotParameters& p) override { return Keep(panZoom, p, "panzoom"); }
    bool BeginShot(const TrackShotParameters& p) override { return Keep(track, p, "track"); }
    bool BeginShot(const TransitionShotParameters& p) override { return Keep(transition, p, "transition"); }
    bool BeginShot(const KeyframeShotParameters& p) override { return Keep(keyframes, p, "keyframes"); }

private:
    // Copies the record, so tests can read it after the caller's own has gone, and returns true as
    // a successful start does.
    template <class P> bool Keep(P& into, const P& p, const char* kind)
    {
        into = p;
        last = kind;
        return true;
    }
};

// The camera looks at the origin from the z axis, so the distance argument is the viewing
// distance; 0 gives a camera without a view direction.
ShotSpecification StoryShotAt(double distance, ShotSpecification::ShotType type)
{
    ShotSpecification s(NavHost::MakeCamera(Orbwell::Vector3(0, 0, distance), Orbwell::Vector3(0, 0, 0),
                                            Orbwell::Vector3(0, 1, 0)));
    s.SetShotType(type);
    return s;
}

} // namespace

TEST(ShotSpecification, DefaultsAndValueCopies)
{
    const ShotSpecification s;
    EXPECT_EQ(s.GetShotType(), ShotSpecification::Still);
    EXPECT_EQ(s.GetDuration(), 3.0);
    EXPECT_EQ(s.GetTransitionType(), ShotSpecification::FadeThroughBlack);
    EXPECT_EQ(s.GetTransitionDuration(), 1.0);
    EXPECT_EQ(s.GetCameraPosition(), CameraStartsMovement);
    EXPECT_EQ(s.GetInOutDistance() + s.GetLeftRightAngle() + s.GetLeftRightDistance() + s.GetUpDownAngle() +
                  s.GetUpDownDistance(),
              0.0);
    EXPECT_FALSE(s.GetLookAtCenterOfInterest());
    EXPECT_TRUE(s.GetName().empty());
    EXPECT_EQ(s.GetRecordedElementCount(), 0u);
    EXPECT_THROW(s.GetRecordedElement(0), std::out_of_range);

    ShotSpecification source;
    source.AddRecordedElement(CameraParameters(), 0.0);
    // A copy has its own list of recorded elements: adding to it and clearing it leaves the source
    // with its single element.
    ShotSpecification copy = source;
    copy.AddRecordedElement(CameraParameters(), 1.0);
    copy.ClearRecordedElements();
    EXPECT_EQ(source.GetRecordedElementCount(), 1u);
}

// The log replaces the real shots, so each case reads the record that a specification produced
// from its own distances, angles and viewing distance.
TEST(ShotSpecification, EachShotTypeStartsItsRecord)
{
    NavHost::ManualClock clock;
    StoryShotLog ops;
    using S = ShotSpecification;

    S zoom = StoryShotAt(10, S::ZoomIn);
    zoom.SetInOutDistance(4);
    ASSERT_TRUE(zoom.BeginShot(&ops));
    // The distance is turned into a share of the viewing distance: 4 / 10 = 0.4.
    EXPECT_EQ(ops.zoom.fraction, 0.4);
    EXPECT_EQ(ops.zoom.direction, 0);
    EXPECT_EQ(zoom.GetCameraParameters().pivot, zoom.GetCameraParameters().target);
    S flat = StoryShotAt(0, S::ZoomOut);
    flat.SetInOutDistance(4);
    flat.BeginShot(&ops);
    // At viewing distance 0 the share can't be computed, so it becomes 0 instead of infinity.
    EXPECT_EQ(ops.zoom.fraction, 0.0);
    EXPECT_EQ(ops.zoom.direction, 1);

    struct Crane {
        double upDown, inOut, ratio;
    };
    // The ratio is the in-out distance divided by the up-down distance, 2 / 4 = 0.5. If the
    // up-down distance is 0 or negative, 1 is used instead.
    for (const Crane c : {Crane{0, 2, 1.0}, Crane{-2, 2, 1.0}, Crane{4, 2, 0.5}}) {
        S crane = StoryShotAt(10, S::CraneUp);
        crane.SetUpDownDistance(c.upDown);
        crane.SetInOutDistance(c.inOut);
        crane.BeginShot(&ops);
        EXPECT_EQ(ops.crane.inOutRatio, c.ratio) << c.upDown;
        EXPECT_EQ(ops.crane.direction, 1);
    }

    S look = StoryShotAt(10, S::Look);
    look.SetLeftRightAngle(30);
    look.SetUpDownAngle(-10);
    look.BeginShot(&ops);
    // A look shot receives both angles with their signs reversed, while an orbit with the same
    // settings receives them unchanged.
    EXPECT_EQ(ops.look.leftRightAngle, -30.0);
    EXPECT_EQ(ops.look.upDownAngle, 10.0);
    look.SetShotType(S::Orbit);
    look.BeginShot(&ops);
    EXPECT_EQ(ops.orbit.leftRightAngle, 30.0);
    EXPECT_EQ(ops.orbit.upDownAngle, -10.0);

    S panZoom = StoryShotAt(8, S::PanAndZoom);
    panZoom.SetInOutDistance(0.5);
    panZoom.BeginShot(&ops);
    // Here the in-out distance works the other way round than for a zoom: it is a share of the
    // viewing distance, 0.5 * 8 = 4.
    EXPECT_EQ(ops.panZoom.inOutDistance, 4.0);

    S track = StoryShotAt(8, S::TrackLeft);
    track.SetLeftRightDistance(3);
    track.BeginShot(&ops);
    EXPECT_EQ(ops.track.direction, 1);
    EXPECT_EQ(ops.track.distance, 3.0);
    track.SetShotType(S::TrackRight);
    track.BeginShot(&ops);
    EXPECT_EQ(ops.track.direction, 0);

    S walk = StoryShotAt(8, S::WalkRecording);
    walk.SetDuration(2.5);
    for (double t : {0.0, 0.5, 2.0})
        walk.AddRecordedElement(CameraParameters(), t);
    walk.BeginShot(&ops);
    EXPECT_EQ(ops.last, "keyframes");
    // Recorded times are divided by the last one, so 0, 0.5 and 2 become 0, 0.25 and 1. The
    // duration comes from the specification, so the recording plays in 2.5 seconds instead of 2.
    EXPECT_EQ(ops.keyframes.keyTimes, (std::vector<double>{0.0, 0.25, 1.0}));
    EXPECT_EQ(ops.keyframes.keyframes.size(), 3u);
    EXPECT_EQ(ops.keyframes.duration, 2.5);

    // A recording without usable times holds still, as a still shot does.
    for (int count : {0, 1}) {
        S still = StoryShotAt(8, S::WalkRecording);
        for (int i = 0; i < count; ++i)
            still.AddRecordedElement(CameraParameters(), 0.0);
        // Cleared so that the kind left by an earlier case can't satisfy the check.
        ops.last.clear();
        still.BeginShot(&ops);
        EXPECT_EQ(ops.last, "transition") << count;
        EXPECT_EQ(ops.transition.ease, 1.0);
        EXPECT_EQ(ops.transition.camera.position, still.GetCameraParameters().position);
    }
    // Two elements would do for a path, but the last time is 0 and can't be divided by, so this
    // too falls back to the still shot.
    S stalled = StoryShotAt(8, S::WalkRecording);
    stalled.AddRecordedElement(CameraParameters(), 0.0);
    stalled.AddRecordedElement(CameraParameters(), 0.0);
    stalled.BeginShot(&ops);
    EXPECT_EQ(ops.last, "transition");

    // A value outside the known shot types must return false without starting anything.
    S odd = StoryShotAt(8, S::ShotType(11));
    ops.last.clear();
    EXPECT_FALSE(odd.BeginShot(&ops));
    EXPECT_TRUE(ops.last.empty());
    EXPECT_FALSE(zoom.BeginShot(nullptr));
}

// The story owns the sequences in its list. Removing one hands it back to the caller, whereas
// deleting destroys it, so the pointer must not be used afterwards.
TEST(Story, ListsInsertFindRemoveAndDelete)
{
    Story story;
    Sequence* a = new Sequence;
    Sequence* b = new Sequence;
    a->SetName(L"Intro");
    EXPECT_EQ(story.AddSequence(a), 0u);
    // An index past the end appends; the return value is the place actually taken, 1 and not 5.
    EXPECT_EQ(story.InsertSequence(5, b), 1u);
    Sequence* c = new Sequence;
    EXPECT_EQ(story.InsertSequence(1, c), 1u);
    EXPECT_EQ(story.GetSequence(1), c);
    EXPECT_EQ(story.GetSequence(3), nullptr);
    EXPECT_EQ(story.FindSequence(L"Intro"), a);
    // Names are compared exactly, so neither a different case nor a trailing space matches.
    EXPECT_EQ(story.FindSequence(L"intro"), nullptr);
    EXPECT_EQ(story.FindSequence(L"Intro "), nullptr);
    Sequence absent;
    EXPECT_EQ(story.GetIndexOfSequence(&absent), 0xFFFFFFFFu);
    EXPECT_FALSE(story.ContainsSequence(&absent));
    EXPECT_EQ(story.RemoveSequence(&absent), nullptr);
    // The absent sequence lives on the stack, so the list has to refuse it before any delete;
    // freeing it would be undefined.
    EXPECT_FALSE(story.DeleteSequence(&absent));

    EXPECT_EQ(story.RemoveSequence(c), c);
    EXPECT_EQ(story.GetSequence(1), b);
    delete c; // removal leaves it alive
    // Deleting a sequence deletes its shots (checked by the leak sanitizer).
    b->AddShot(new ShotSpecification);
    b->AddShot(new ShotSpecification);
    EXPECT_TRUE(story.DeleteSequence(b));
    EXPECT_EQ(story.GetSequenceCount(), 1u);
}

// Every check depends on the order left by the moves before it, so a move inserted in between
// changes the later expectations.
TEST(Story, MovesPutItemsInFrontOrLast)
{
    Story story;
    Sequence* a = new Sequence;
    Sequence* b = new Sequence;
    Sequence* c = new Sequence;
    for (Sequence* s : {a, b, c})
        story.AddSequence(s);
    auto order = [&] {
        std::vector<Sequence*> v;
        for (unsigned i = 0; i < story.GetSequenceCount(); ++i)
            v.push_back(story.GetSequence(i));
        return v;
    };
    // A null `before` means last: a, b, c becomes b, c, a.
    story.MoveSequence(a, nullptr);
    EXPECT_EQ(order(), (std::vector<Sequence*>{b, c, a}));
    story.MoveSequence(a, b);
    story.MoveSequence(c, a);
    EXPECT_EQ(order(), (std::vector<Sequence*>{c, a, b}));
    // A `before` that is not in the list, the moved item itself included,
    // puts the item last instead of losing it.
    Sequence stranger;
    story.MoveSequence(c, &stranger);
    EXPECT_EQ(order(), (std::vector<Sequence*>{a, b, c}));
    // The item is taken out before `before` is looked up, so it can't find itself and goes to the
    // end.
    story.MoveSequence(a, a);
    EXPECT_EQ(order(), (std::vector<Sequence*>{b, c, a}));

    Sequence shots;
    auto* x = new ShotSpecification;
    auto* y = new ShotSpecification;
    shots.AddShot(x);
    shots.AddShot(y);
    // Shots in a sequence follow the same rules as sequences in a story, here checked with a move
    // to the front and one to the end.
    shots.MoveShot(y, x);
    EXPECT_EQ(shots.GetFirstShot(), y);
    shots.MoveShot(x, nullptr);
    EXPECT_EQ(shots.GetShot(1), x);
    EXPECT_TRUE(shots.DeleteShot(x));
    EXPECT_EQ(shots.GetShotCount(), 1u);
}
