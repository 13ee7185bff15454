// The storyboard: playback with fades, pause and resume, shot creation and
// names, the panel's layout and pointer handling, the shot editor and the
// undo commands of its edits.
#include "NavTestSupport.h"

#include "ViewNavigation/FirstPersonTools.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/Shots.h"
#include "ViewNavigation/ShotEditor.h"
#include "ViewNavigation/Story.h"
#include "ViewNavigation/Storyboard.h"
#include "ViewNavigation/StoryboardCommands.h"
#include "ViewNavigation/UndoQueue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// Reaches the board's layout state the way a drag would leave it.
class TestBoard : public Storyboard {
public:
    // Under BoardFixture this is the second Destroy, since the fixture's destructor has already
    // called it, so Destroy has to accept a repeated call.
    ~TestBoard() override { Destroy(); }
    // Writes the scroll straight into the board's state and drops the elements laid out with the
    // old value before Update, so that a test can read the new positions right after the call.
    void SetShotScroll(int s) { shotScroll = s; sequenceElements.clear(); Update(); }
    bool IsDragging() const { return dragging; }
    // Both results come back through the references, so the caller's variables are overwritten.
    void Fade(ShotSpecification* shot, float& seconds, float& grey) const { GetFadeTransition(shot, seconds, grey); }
    using Storyboard::GenerateShotName;
    using Storyboard::GenerateSequenceName;
};

// Writes down what the storyboard asks of the host's dialog.
class TestEditor : public ShotEditor {
public:
    bool open = false;
    std::vector<std::string> calls;
    bool IsOpen() override { return open; }
    void OnPreviewChanged(bool on) override { calls.push_back(on ? "preview on" : "preview off"); }
    void OnRecordWalkChanged(bool on) override { calls.push_back(on ? "walk on" : "walk off"); }
    // Keeps `open` in step with the calls, so that IsOpen answers with what was last asked and a
    // test can check the state as well as the log.
    void SetVisible(bool v) override
    {
        open = v;
        calls.push_back(v ? "show" : "hide");
    }
    void UpdateFields(bool store) override { calls.push_back(store ? "store" : "load"); }
    using ShotEditor::GetSequence;
    using ShotEditor::PreviewShot;
    using ShotEditor::ResetCamera;
};

// Turns each notification into a word in one list, so a test can compare the order of events and
// also see that none came. Arguments are dropped, except the number of a user action.
class BoardWatcher : public StoryboardObserver {
public:
    explicit BoardWatcher(Storyboard* b) : StoryboardObserver(b) {}
    std::vector<std::string> events;
    void OnShow(int) override { events.push_back("show"); }
    void OnHide() override { events.push_back("hide"); }
    void OnModeChanged(int) override { events.push_back("mode"); }
    void OnUserAction(int a) override { events.push_back("action " + std::to_string(a)); }
    void OnShotCreated() override { events.push_back("created"); }
    void OnPlaybackStory(Story*) override { events.push_back("play story"); }
    void OnPlaybackSequence(Sequence*) override { events.push_back("play sequence"); }
    void OnPlaybackSingleShot(ShotSpecification*) override { events.push_back("play shot"); }
    void OnPreviewShot(ShotSpecification*, bool) override { events.push_back("preview"); }
    void OnPlaybackStopped() override { events.push_back("stopped"); }
    void OnPlaybackResumed() override { events.push_back("resumed"); }
    void OnTargetShot(ShotSpecification*) override { events.push_back("target"); }
};

// The member order matters: the watcher takes the board's address and is destroyed first, while
// renderer, editor and queue are declared before the board and so outlive it. The queue is not
// handed to the board here; a test that wants undo calls SetUndoQueue itself.
struct BoardFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    TestEditor editor;
    UndoQueue queue;
    TestBoard board;
    BoardWatcher watcher{&board};

    BoardFixture()
    {
        board.SetOrbwell(&host);
        board.SetRenderer(&renderer);
        board.SetShotEditor(&editor);
        editor.SetStoryboard(&board);
        board.Create();
        // The pixel positions expected by the layout tests hold for this 1000 wide viewport with
        // the board at the origin.
        board.SetViewportSize(1000, 600);
        board.SetPosition(0, 0);
        board.AddObserver(&watcher);
        // Drops whatever the wiring above wrote, so a test's log starts with its own first action.
        editor.calls.clear();
    }
    ~BoardFixture() override
    {
        // The editor lets go of the board before the board is destroyed. The queue is cleared
        // while the board object still exists, because commands are built with a pointer to it.
        editor.SetStoryboard(nullptr);
        board.Destroy();
        queue.Clear();
    }
    // GetStory gives a const pointer, but tests add sequences to the story directly, so the const
    // is cast away in this one place. The story is looked up on each call, which keeps the helper
    // right after SetStory.
    Story* TheStory() { return const_cast<Story*>(board.GetStory()); }
    // A still shot of `seconds` in a new sequence of the story.
    static ShotSpecification* Still(double seconds, const wchar_t* name)
    {
        auto* shot = new ShotSpecification;
        shot->SetShotType(ShotSpecification::Still);
        shot->SetDuration(seconds);
        // Without a fade, a test that looks at times or drawn geometry meets only the transitions
        // it sets itself.
        shot->SetTransitionType(ShotSpecification::NoFade);
        shot->SetName(name);
        return shot;
    }
    // Adds to the story itself, not through the board. The shots last 1 s each and are called
    // "shot 0", "shot 1" and so on; a count of 0 leaves the sequence empty. The returned pointer
    // is the one given to the story, so tests can compare against it.
    Sequence* AddSequence(int shots, const wchar_t* name = L"s")
    {
        auto* s = new Sequence;
        s->SetName(name);
        for (int i = 0; i < shots; ++i)
            s->AddShot(Still(1.0, (std::wstring(L"shot ") + std::to_wstring(i)).c_str()));
        TheStory()->AddSequence(s);
        return s;
    }
    // A frame: the camera core runs the shot, then the board draws. A
    // shot's clock starts at its first frame.
    void Tick(double seconds)
    {
        Frame(seconds);
        board.Draw();
    }
    // Taking half a sequence box, 64 pixels, off the centre gives the left edge: a centre at 94
    // has its corner at 30.
    double CornerX(const Storyboard::DisplayElement& e) { return e.box.center.x - 64.0; }
};

} // namespace

// ---------------------------------------------------------------------------
// Playback

TEST_F(BoardFixture, AStoryOfOneShotPlaysOnceOrLoops)
{
    AddSequence(1);
    ASSERT_TRUE(board.PlaybackStory(TheStory()));
    EXPECT_TRUE(board.IsPlayingBack());
    Tick(0.0);
    Tick(0.5);
    EXPECT_TRUE(board.IsPlayingBack());
    Tick(0.6);  // past the 1 s shot: the camera core ends it
    // The shot ran out in the frame before, at 0.5 + 0.6 = 1.1 s. This further frame lets the
    // board act on that before the checks.
    Tick(0.01);
    EXPECT_FALSE(board.IsPlayingBack());
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"play story", "stopped"}));

    // With the loop on, the end of the only shot leads back to the same shot, so the host has an
    // active shot again where playback stopped above.
    board.SetLoop(true);
    ASSERT_TRUE(board.PlaybackStory(TheStory()));
    Tick(0.0);
    Tick(1.1);
    Tick(0.01);
    EXPECT_TRUE(board.IsPlayingBack());
    EXPECT_TRUE(host.IsShotActive());
    EXPECT_EQ(board.GetCurrentShot(), TheStory()->GetSequence(0)->GetShot(0));
}

TEST_F(BoardFixture, FadesAreClippedToTheShotThenHalved)
{
    ShotSpecification shot;
    shot.SetTransitionType(ShotSpecification::FadeThroughBlack);
    // The 2 s asked for are longer than the 1 s shot, so they are clipped to 1 s and then halved
    // to 0.5 s. The order counts: halving first would give 1 s, which the clip would leave alone.
    shot.SetTransitionDuration(2.0);
    shot.SetDuration(1.0);
    // Starting from -1 shows that both results are really written, since 0 is an expected value.
    float seconds = -1, grey = -1;
    board.Fade(&shot, seconds, grey);
    EXPECT_FLOAT_EQ(seconds, 0.5f);
    EXPECT_EQ(grey, 0.0f);
    shot.SetTransitionType(ShotSpecification::FadeThroughWhite);
    board.Fade(&shot, seconds, grey);
    EXPECT_FLOAT_EQ(seconds, 0.5f);
    EXPECT_EQ(grey, 1.0f);
    shot.SetTransitionType(ShotSpecification::NoFade);
    board.Fade(&shot, seconds, grey);
    EXPECT_EQ(seconds, 0.0f);

    // The veil fades in over those 0.5 s: half covered after 0.25 s.
    Sequence* s = AddSequence(1);
    s->GetShot(0)->SetTransitionType(ShotSpecification::FadeThroughBlack);
    s->GetShot(0)->SetTransitionDuration(2.0);
    s->GetShot(0)->SetDuration(1.0);
    ASSERT_TRUE(board.PlaybackSequence(s));
    Tick(0.0);
    // Forgets what the first frame drew, so the last entry below belongs to the frame at 0.25 s.
    // The veil is expected at the back of the list because it is drawn over the rest.
    renderer.geometry.clear();
    Tick(0.25);
    ASSERT_FALSE(renderer.geometry.empty());
    EXPECT_NEAR(renderer.geometry.back().material.alpha, 0.5, 1e-6);
    EXPECT_EQ(renderer.geometry.back().material.red, 0.0f);
}

TEST_F(BoardFixture, ResumingAdvancesTheShotByTheTimeItHadRun)
{
    Sequence* s = AddSequence(1);
    s->GetShot(0)->SetDuration(3.0);
    ASSERT_TRUE(board.PlaybackSequence(s));
    Tick(0.0);
    Tick(1.2);
    // Pausing ends the host's shot altogether. Resuming starts it again and moves it on by the 1.2
    // s already run, where a plain restart would stand at 0. Observers hear the pause as
    // "stopped".
    ASSERT_TRUE(board.PausePlayback());
    EXPECT_FALSE(board.IsPlayingBack());
    EXPECT_TRUE(board.IsPaused());
    EXPECT_FALSE(host.IsShotActive());
    ASSERT_TRUE(board.ResumePlayback());
    ASSERT_TRUE(host.IsShotActive());
    EXPECT_NEAR(host.GetActiveShot()->GetElapsedTime(), 1.2, 1e-9);
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"play sequence", "stopped", "resumed"}));
    // Stopping while paused drops the pause without telling anyone.
    ASSERT_TRUE(board.PausePlayback());
    watcher.events.clear();
    EXPECT_TRUE(board.StopPlayback());
    EXPECT_FALSE(board.IsPaused());
    EXPECT_TRUE(watcher.events.empty());
}

TEST_F(BoardFixture, PausingAPreviewStopsItAndPutsTheCameraBack)
{
    const CameraParameters before = host.GetHostCamera();
    Sequence* s = AddSequence(1);
    CameraParameters elsewhere = before;
    elsewhere.position = Vector3(5, 5, 5);
    s->GetShot(0)->SetCameraParameters(elsewhere);
    ASSERT_TRUE(board.PreviewShot(s->GetShot(0), false));
    EXPECT_TRUE(board.IsPreviewing());
    // A preview has no paused state. The call succeeds, but it ends the preview, so nothing is
    // left to resume and IsPaused stays false.
    EXPECT_TRUE(board.PausePlayback());
    EXPECT_FALSE(board.IsPreviewing());
    EXPECT_FALSE(board.IsPaused());
    EXPECT_TRUE(NavTest::SameCamera(host.GetHostCamera(), before));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"preview on", "preview off"}));
}

TEST_F(BoardFixture, ThePlayKeyPlaysPausesAndResumes)
{
    AddSequence(2);
    board.SetVisible(true);
    // One key has three effects, chosen by the state: idle plays the whole story, playing pauses,
    // paused resumes. The log shows the pause as "stopped".
    board.OnKeyDown(KeyPlay);
    EXPECT_TRUE(board.IsPlayingBack());
    board.OnKeyDown(KeyPlay);
    EXPECT_TRUE(board.IsPaused());
    board.OnKeyDown(KeyPlay);
    EXPECT_TRUE(board.IsPlayingBack());
    EXPECT_EQ(watcher.events,
              (std::vector<std::string>{"show", "play story", "stopped", "resumed"}));
}

// ---------------------------------------------------------------------------
// Shots and names

TEST_F(BoardFixture, NewShotsFollowTheHostCamera)
{
    board.SetVisible(true);
    Sequence* s = AddSequence(0);
    board.SelectSequence(s);

    ShotSpecification* zoom = board.CreateShot(s);  // eye 10 from the target
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetShotType(), ShotSpecification::ZoomIn);
    // Three quarters of the distance, rounded up to a whole number: 7.5 becomes 8.
    EXPECT_EQ(zoom->GetInOutDistance(), std::ceil(0.75 * 10.0));
    EXPECT_EQ(zoom->GetCameraPosition(), CameraEndsMovement);
    EXPECT_EQ(editor.GetShot(), zoom);
    EXPECT_TRUE(editor.open);

    // GetHostCamera's result is edited as a copy, so it has to go back through SetHostCamera
    // before the next shot is made. The orthographic view leads to a different shot type with a
    // fixed 0.5, and the automatic flag is cleared in the shot although the host's camera has it
    // set.
    CameraParameters ortho = host.GetHostCamera();
    ortho.projection = Orthographic;
    ortho.autoOrthographic = true;
    host.SetHostCamera(ortho);
    ShotSpecification* panZoom = board.CreateShot(s);
    ASSERT_NE(panZoom, nullptr);
    EXPECT_EQ(panZoom->GetShotType(), ShotSpecification::PanAndZoom);
    EXPECT_EQ(panZoom->GetInOutDistance(), 0.5);
    EXPECT_FALSE(panZoom->GetCameraParameters().autoOrthographic);
    // Only "created" is counted, since the log holds other events too, such as the "show" of the
    // board.
    EXPECT_EQ(std::count(watcher.events.begin(), watcher.events.end(), "created"), 2);

    // In playback mode creation is refused with a null result, and the sequence keeps the two
    // shots it had.
    board.SetMode(Storyboard::PlaybackMode);
    EXPECT_EQ(board.CreateShot(s), nullptr);
    EXPECT_EQ(s->GetShotCount(), 2u);
}

TEST_F(BoardFixture, NamesTakeTheFirstFreeNumber)
{
    // With 1 and 3 taken the gap is filled. Counting the shots and adding one would give 3, a name
    // already in use.
    Sequence s;
    s.AddShot(Still(1, L"Shot #1"));
    s.AddShot(Still(1, L"Shot #3"));
    ShotSpecification shot;
    // The stand-in host's texts have no number place: the default pattern.
    board.GenerateShotName(&s, &shot);
    EXPECT_EQ(shot.GetName(), L"Shot #2");

    // A pattern without %d, the empty one included, is dropped for the fallback passed as second
    // argument, so "no place" with 2 yields "Shot #2". The %% stays as two characters because the
    // text never goes through printf.
    struct Case {
        const wchar_t* pattern;
        unsigned number;
        const wchar_t* name;
    } cases[] = {
        {L"Take %d", 7, L"Take 7"},
        {L"%d%% done %d", 4, L"4%% done %d"},  // only the first place counts, nothing is a format
        {L"no place", 2, L"Shot #2"},
        {L"", 12, L"Shot #12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Storyboard::FormatItemName(c.pattern, L"Shot #%d", c.number), c.name) << c.number;
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(BoardFixture, TwelveSequencesStackAtBothEnds)
{
    for (int i = 0; i < 12; ++i)
        AddSequence(1, (L"q" + std::to_wstring(i)).c_str());
    board.SetVisible(true);
    board.RebuildDisplayElements();
    const auto& row = board.GetSequenceElements();
    ASSERT_EQ(row.size(), 13u);
    // Corners start at 30 and step by 134, which holds up to the sixth at 700. The seventh would
    // lie at 834, but the right stack begins: the last sequence rests at 835 and each one before
    // it 5 pixels further left, for at most four steps, so both the seventh and the eighth lie at
    // 815. The placeholder follows at 835 + 134 = 969.
    const double expected[13] = {30, 164, 298, 432, 566, 700, 815, 815, 820, 825, 830, 835, 969};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(CornerX(row[size_t(i)]), expected[i]) << i;
    // The first sequence counts as stacked on the left even when nothing is scrolled.
    EXPECT_TRUE(row[0].stackedLeft);
    EXPECT_TRUE(row[6].stackedRight);
    EXPECT_EQ(row[12].sequence, nullptr);

    // The scroll is clamped where the last sequence reaches the left stack. Its free corner is 30
    // + 11 * 134 = 1504, and 1504 - 1454 = 50, four steps of 5 from the start at 30. The
    // placeholder stays one step of 134 behind it, at 184.
    board.SetSequenceScroll(-100000);
    EXPECT_EQ(board.GetSequenceScroll(), -1454);
    const double left[13] = {30, 35, 40, 45, 50, 50, 50, 50, 50, 50, 50, 50, 184};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(CornerX(board.GetSequenceElements()[size_t(i)]), left[i]) << i;
}

TEST_F(BoardFixture, ShotsStackAtTheRowEnds)
{
    for (int i = 0; i < 12; ++i)
        AddSequence(i == 5 ? 6 : 1);
    board.SetVisible(true);
    board.SelectSequence(TheStory()->GetSequence(5));  // its corner lies at 700
    auto centres = [this] {
        std::vector<double> x;
        for (const auto& e : board.GetShotElements())
            x.push_back(e.box.center.x);
        return x;
    };
    // Shot centres start 33 right of the sequence's corner and step by 70. The last three shots
    // would lie at 943, 1013 and 1083, so they stack 3 pixels apart up to 930, which leaves 1000
    // for the placeholder.
    EXPECT_EQ(centres(), (std::vector<double>{733, 803, 873, 924, 927, 930, 1000}));

    // One sequence at corner 100, shots scrolled 200 to the left.
    board.SetStory(new Story);
    Sequence* s = AddSequence(6);
    board.SetSequenceScroll(70);
    board.SelectSequence(s);
    board.SetShotScroll(-200);
    const std::vector<double> x = centres();
    ASSERT_EQ(x.size(), 7u);
    // Unscrolled, the centres are 133, 203, 273, 343, 413 and 483. Less 200, the first three would
    // leave the row and stack at 132, 135 and 138 instead, while the fourth is free at 143. The
    // seventh element, the placeholder, is not compared.
    EXPECT_EQ(std::vector<double>(x.begin(), x.begin() + 6), (std::vector<double>{132, 135, 138, 143, 213, 283}));
}

// ---------------------------------------------------------------------------
// Pointer

TEST_F(BoardFixture, ADragIsTheDistanceMovedInAnyDirection)
{
    Sequence* s = AddSequence(1);
    board.SetVisible(true);
    board.RebuildDisplayElements();
    const Vector2 c = board.GetSequenceElements()[0].box.center;
    // The pointer is moved onto the board before the press, and the assertion makes sure the board
    // knows it is there.
    board.OnMouseMove(int(c.x), int(c.y));
    ASSERT_TRUE(board.IsMouseInRegion());
    ASSERT_TRUE(board.OnLeftMouseDown(int(c.x), int(c.y)));
    // The x does not change, so a drag measured along the row alone would miss this one.
    board.OnMouseMove(int(c.x), int(c.y) + 4);  // straight up, 4 pixels
    EXPECT_TRUE(board.IsDragging());
    board.OnLeftMouseUp(int(c.x), int(c.y) + 4);
    EXPECT_FALSE(board.IsDragging());
    // A drag performs no click: the sequence was not expanded.
    EXPECT_EQ(board.GetSelectedSequence(TheStory()), nullptr);
    // A click expands it.
    board.OnLeftMouseDown(int(c.x), int(c.y) + 4);
    // Press and release at the same point make a distance of 0, hence a click.
    board.OnLeftMouseUp(int(c.x), int(c.y) + 4);
    EXPECT_EQ(board.GetSelectedSequence(TheStory()), s);
}

TEST_F(BoardFixture, DraggingASequenceWithTheModifierMovesIt)
{
    // The fixture's undo queue is not attached in this test, so the move has to work without one.
    Sequence* a = AddSequence(1, L"a");
    Sequence* b = AddSequence(1, L"b");
    Sequence* c = AddSequence(1, L"c");
    board.SetVisible(true);
    board.RebuildDisplayElements();
    // Both centres are copied before the drag starts, so later layout changes cannot shift the
    // points the test aims at.
    const Vector2 pc = board.GetSequenceElements()[2].box.center;
    const Vector2 pa = board.GetSequenceElements()[0].box.center;
    board.OnKeyDown(KeyCtrl);
    board.OnMouseMove(int(pc.x), int(pc.y));
    ASSERT_TRUE(board.OnLeftMouseDown(int(pc.x), int(pc.y)));
    // Over the gap before a: the left half of its box.
    board.OnMouseMove(int(pa.x) - 60, int(pa.y));
    // The pointer is 60 left of the centre, still inside the box with its half width of 64.
    // Dropping there inserts before a, which turns a, b, c into c, a, b.
    EXPECT_TRUE(board.DraggingStoryBoardItem());
    EXPECT_TRUE(board.GetTooltip().empty());
    board.OnLeftMouseUp(int(pa.x) - 60, int(pa.y));
    board.OnKeyUp(KeyCtrl);
    EXPECT_EQ(TheStory()->GetSequence(0), c);
    EXPECT_EQ(TheStory()->GetSequence(1), a);
    EXPECT_EQ(TheStory()->GetSequence(2), b);
}

TEST_F(BoardFixture, ThePlaceholderMakesASequenceWithAShotThatOneUndoRemoves)
{
    board.SetUndoQueue(&queue);
    board.SetVisible(true);
    board.RebuildDisplayElements();
    // The placeholder is the last element, and in this empty story also the only one.
    const Vector2 p = board.GetSequenceElements().back().box.center;
    board.OnMouseMove(int(p.x), int(p.y));
    board.OnLeftMouseDown(int(p.x), int(p.y));
    board.OnLeftMouseUp(int(p.x), int(p.y));
    ASSERT_EQ(TheStory()->GetSequenceCount(), 1u);
    Sequence* s = TheStory()->GetSequence(0);
    EXPECT_EQ(s->GetName(), L"Sequence #1");
    EXPECT_EQ(s->GetShotCount(), 1u);
    EXPECT_EQ(editor.GetShot(), s->GetShot(0));
    EXPECT_EQ(board.GetSelectedSequence(TheStory()), s);
    // The sequence and its first shot were queued as one step. With two steps, this single Undo
    // would leave an empty sequence behind.
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(TheStory()->GetSequenceCount(), 0u);
    EXPECT_EQ(editor.GetShot(), nullptr);
    // Dropping the undone command frees the sequence and its shot; the
    // board keeps nothing that points at them.
    queue.Add(new MoveSequenceCommand(&board, TheStory(), nullptr, nullptr), false);
    // From here on s points at freed memory and must not be used. Rebuilding and drawing go over
    // what the board still refers to, so a leftover pointer would be followed here.
    board.RebuildDisplayElements();
    board.Draw();
    EXPECT_EQ(board.GetSelectedSequence(TheStory()), nullptr);
}

// ---------------------------------------------------------------------------
// Undo commands

TEST_F(BoardFixture, UndoneEditsComeBackWhereTheyWere)
{
    board.SetUndoQueue(&queue);
    board.SetVisible(true);
    Sequence* s = AddSequence(3);
    board.SelectSequence(s);
    // The pointer is kept because undo has to bring back this very object, at its old index 1, and
    // not a copy.
    ShotSpecification* middle = s->GetShot(1);
    board.DeleteShot(middle);
    EXPECT_EQ(s->GetShotCount(), 2u);
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(s->GetIndexOfShot(middle), 1u);

    // A sequence moved to the end comes back before its old neighbour.
    Sequence* t = AddSequence(1, L"t");
    Sequence* u = AddSequence(1, L"u");
    // A null neighbour means the end: s, t, u becomes t, u, s.
    board.MoveSequence(s, nullptr);
    EXPECT_EQ(TheStory()->GetSequence(2), s);
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(TheStory()->GetSequence(0), s);
    EXPECT_EQ(TheStory()->GetSequence(1), t);
    EXPECT_EQ(TheStory()->GetSequence(2), u);

    // Deleting a sequence's only shot takes the sequence; undo and redo.
    board.SelectSequence(u);
    // The sequence leaves the story but is not deleted, as the command holds on to it. That is why
    // u can still be used below, and why undo can put it back at index 2 with its shot.
    board.DeleteShot(u->GetShot(0));
    EXPECT_FALSE(TheStory()->ContainsSequence(u));
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(TheStory()->GetIndexOfSequence(u), 2u);
    EXPECT_EQ(u->GetShotCount(), 1u);
    ASSERT_TRUE(queue.Redo());
    EXPECT_FALSE(TheStory()->ContainsSequence(u));
}

TEST_F(BoardFixture, AnUndoneShotOutlivesNothingThatPointsAtIt)
{
    board.SetUndoQueue(&queue);
    board.SetVisible(true);
    Sequence* s = AddSequence(1);
    board.SelectSequence(s);
    ShotSpecification* shot = board.CreateShot(s);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(board.GetSelectedShot(s), shot);
    // The undone command still owns the shot, so the pointer may be compared in the next checks.
    // Editor and selection have to let go of it already at this point.
    ASSERT_TRUE(queue.Undo());
    EXPECT_FALSE(s->ContainsShot(shot));
    EXPECT_EQ(editor.GetShot(), nullptr);
    EXPECT_EQ(board.GetSelectedShot(s), nullptr);
    // The next command drops the undone one, which deletes the shot.
    board.MoveShot(s->GetShot(0), nullptr);
    // The shot is gone now, so the test no longer touches it. Drawing and the key below would
    // reach it if the board had kept it as element or selection.
    board.RebuildDisplayElements();
    board.Draw();
    board.OnKeyDown(KeyDelete);  // acts on the selected shot only
    EXPECT_EQ(s->GetShotCount(), 1u);
}

TEST_F(BoardFixture, ANewStoryDropsTheOldStorysCommands)
{
    board.SetUndoQueue(&queue);
    board.SetVisible(true);
    Sequence* s = AddSequence(1);
    board.SelectSequence(s);
    ASSERT_NE(board.CreateShot(s), nullptr);
    EXPECT_TRUE(queue.CanUndo());
    // Commands point into the story they edit, so replacing the story has to empty the queue, not
    // just move its undo position.
    board.SetStory(new Story);
    EXPECT_FALSE(queue.CanUndo());
    EXPECT_EQ(queue.GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// Shot editor

TEST_F(BoardFixture, TheEditorStoresTheShotItLeavesAndHidesWithoutOne)
{
    board.SetVisible(true);
    Sequence* s = AddSequence(2);
    board.SelectSequence(s);
    editor.SetShot(s, s->GetShot(0));
    EXPECT_TRUE(editor.Show());
    editor.calls.clear();
    renderer.log.clear();
    EXPECT_TRUE(editor.SetShot(s, s->GetShot(1)));
    // Storing comes first, while the fields still show the shot being left; after the load they
    // hold the values of the next one.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"store", "load"}));
    // The left shot's picture is made again, and so is its sequence's, whose
    // first shot it is.
    EXPECT_EQ(renderer.CountOf("make thumbnail"), 2);

    editor.calls.clear();
    // A shot without its sequence counts as no shot, and so does a sequence without a shot below.
    // The call still succeeds, but Show then refuses.
    EXPECT_TRUE(editor.SetShot(nullptr, s->GetShot(0)));
    EXPECT_EQ(editor.calls.back(), "hide");
    EXPECT_FALSE(editor.Show());
    EXPECT_TRUE(editor.SetShot(s, nullptr));
    EXPECT_FALSE(editor.Show());
}

TEST_F(BoardFixture, ARecordedWalkBecomesTheEditedShot)
{
    Sequence* s = AddSequence(1);
    ShotSpecification* shot = s->GetShot(0);
    shot->SetName(L"kept");
    editor.SetShot(s, shot);

    WalkRecorder recorder;
    ASSERT_TRUE(board.BeginRecordWalk());
    ASSERT_TRUE(board.IsRecordingWalk());
    ASSERT_TRUE(board.CancelRecordWalk());
    EXPECT_FALSE(board.IsRecordingWalk());

    // Steps are the gaps between frames, and the shot stores their running sums from 0, so n steps
    // give n + 1 elements. The duration is the last sum rounded up to a tenth: 2.25 becomes 2.3.
    // In the last case the sum exceeds 0.3 only by floating point error, and plain rounding up
    // would give 0.4.
    struct Steps {
        std::vector<double> steps;
        std::vector<double> times;
        double duration;
    } cases[] = {
        {{0.5, 0.75, 1.0}, {0, 0.5, 1.25, 2.25}, 2.3},
        {{}, {0}, 0.0},
        {{0.1, 0.2}, {0, 0.1, 0.30000000000000004}, 0.3},  // no extra tenth for rounding
    };
    for (const Steps& c : cases) {
        // The recorder's frames as a finished walk leaves them.
        WalkRecorder walk;
        // The recorder hands out its frames as const references only; casting that away fills them
        // without walking.
        auto& steps = const_cast<std::vector<double>&>(walk.GetTimeSteps());
        auto& cameras = const_cast<std::vector<CameraParameters>&>(walk.GetCameras());
        steps = c.steps;
        cameras.assign(c.steps.size(), host.GetHostCamera());
        editor.calls.clear();
        // Each round records over the same shot, so the element counts of 4, 1 and 3 also show
        // that the earlier recording is replaced, not extended.
        editor.WalkRecorded(&walk);
        EXPECT_EQ(shot->GetShotType(), ShotSpecification::WalkRecording);
        EXPECT_EQ(shot->GetCameraPosition(), CameraStartsMovement);
        EXPECT_EQ(shot->GetName(), L"kept");
        // This one asserts, because the loop below reads elements by index.
        ASSERT_EQ(shot->GetRecordedElementCount(), c.times.size());
        for (unsigned i = 0; i < c.times.size(); ++i)
            EXPECT_DOUBLE_EQ(shot->GetRecordedElement(i).time, c.times[i]) << i;
        EXPECT_DOUBLE_EQ(shot->GetDuration(), c.duration);
        EXPECT_EQ(editor.calls.back(), "load");
    }
    // Without an open shot the dialog is still reloaded; a null recorder does nothing.
    editor.SetShot(nullptr, nullptr);
    editor.calls.clear();
    editor.WalkRecorded(nullptr);
    EXPECT_TRUE(editor.calls.empty());
    editor.WalkRecorded(&recorder);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"load"}));
}

TEST_F(BoardFixture, ResetCameraStoresTheHostCameraWithoutAutoProjection)
{
    Sequence* s = AddSequence(1);
    editor.SetShot(s, s->GetShot(0));
    CameraParameters c = host.GetHostCamera();
    // Set on the host's camera, so that finding it cleared in the shot shows ResetCamera did it.
    c.autoOrthographic = true;
    c.position = Vector3(1, 2, 3);
    host.SetHostCamera(c);
    editor.ResetCamera();
    EXPECT_FALSE(s->GetShot(0)->GetCameraParameters().autoOrthographic);
    EXPECT_EQ(s->GetShot(0)->GetCameraParameters().position, Vector3(1, 2, 3));

    // Preview toggles: a second call only stops the first.
    editor.PreviewShot(false);
    EXPECT_TRUE(board.IsPreviewing());
    editor.PreviewShot(false);
    EXPECT_FALSE(board.IsPreviewing());
    // The third call starts a preview again, so stopping leaves the toggle usable.
    editor.PreviewShot(false);
    EXPECT_TRUE(board.IsPreviewing());
}
