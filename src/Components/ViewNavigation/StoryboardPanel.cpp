// The storyboard's panel: the sequence row with the expanded sequence's shot
// row above it, the title bar, hover and tooltips, clicks, scrolling, drag
// and drop, the shot menu and drawing. Viewport pixels, y up.
#include "ViewNavigation/Storyboard.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/FirstPersonTools.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/ShotEditor.h"
#include "ViewNavigation/Story.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {

// Both rows lay elements out at size plus gap: the literals 134 and 70 used in layout are 128 + 6
// and 64 + 6, and the drop marker offsets 67 and 35 are half an element plus half a gap. Change
// them together, or the drop zones and markers drift away from the gaps they belong to.
constexpr double kSequenceSize = 128.0, kShotSize = 64.0, kElementGap = 6.0;

// Title-bar buttons: play, stop, loop, close.
const double kTitleButtonX[4] = {100.0, 121.0, 142.0, 175.0};

bool panelWithin(const Vector2& p, const Vector2& centre, double radius)
{
    return (p - centre).Length() < radius;
}

} // namespace

// Gives null for a texture id that has no entry, which DrawIcon and the sizing step in DrawPanel
// both test for.
ResourceIcon2D* Storyboard::Icon(int texture) const
{
    auto found = resourceIcons.find(texture);
    return found == resourceIcons.end() ? nullptr : found->second;
}

// Frees the icons that the two floating drag copies own. UpdateStory and UpdateSequence push plain
// copies of these elements into the rows, with the same pointers, so the rows have to be rebuilt
// before they are drawn again.
void Storyboard::DeleteDragClones()
{
    for (DisplayElement* e : {static_cast<DisplayElement*>(&draggedSequenceElement),
                              static_cast<DisplayElement*>(&draggedShotElement)}) {
        delete e->thumbnail;
        delete e->label;
        e->thumbnail = e->label = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Layout

bool Storyboard::UpdateDisplay()
{
    if (draggedSequence || draggedShot)
        sequenceElements.clear();  // the floating copy follows the pointer
    if (!sequenceElements.empty())
        return false;
    shotElements.clear();
    bool any = false;
    for (Story* s : stories)
        any = UpdateStory(s) || any;
    return any;
}

// Places one story's sequences from left to right at a pitch of 134 and piles those that would
// leave the viewport into a stack at either side. Each x is the left edge of an element, not its
// centre.
bool Storyboard::UpdateStory(Story* story)
{
    if (!story)
        return false;
    selectedSequenceIndex = -1;
    const int n = int(story->GetSequenceCount());
    int leftCount = 0, rightCount = 0;
    bool any = false;
    double lastX = 0.0;
    for (int j = 0; j < n; ++j) {
        double x = sequenceScroll + positionX + 15 + 134.0 * j;
        float side = 0.0f;
        // Stacked slides sit 5 pixels apart: offsets 15, 20, 25, 30 and 35 from positionX, after
        // which further ones share 35. The test includes equality, so with a scroll of 0 the first
        // sequence, at exactly 15, already counts as stacked left.
        const double leftLimit = positionX + 5.0 * (std::min(leftCount, 4) + 3);
        if (x <= leftLimit) {
            x = leftLimit;
            ++leftCount;
            side = -1.0f;
        } else {
            // The right stack fans out the other way, with the last sequence furthest right. For a
            // viewport 1000 wide and 8 sequences, the last one is limited to 835, the one before
            // it to 830, and those with five or more left to place to 815.
            const double rightLimit = viewportWidth - 160 - 5.0 * std::min(n - j, 5);
            if (x > rightLimit) {
                ++rightCount;
                // In a narrow viewport the right limit can fall left of the panel's start. The
                // lower bound then keeps these slides inside the panel, still fanned out by 5
                // pixels.
                x = std::max(rightLimit, positionX + 5.0 * (std::min(rightCount, 5) + 3));
                side = 1.0f;
            }
        }
        layoutPosition = Vector2(x, positionY + 15);
        lastX = x;
        any = UpdateSequence(story, story->GetSequence(unsigned(j)), side) || any;
        // UpdateSequence adds exactly one element to the sequence row per call, so back() is the
        // one just placed.
        if (sequenceElements.back().selected)
            selectedSequenceIndex = j;
    }
    // Edit mode ends the row with an element whose sequence is null, the slot that adds a new
    // sequence. It follows the last sequence where that was really placed, after stacking. In an
    // empty story it follows the scroll but is kept within the viewport.
    if (mode == EditMode) {
        double x;
        if (n > 0) {
            x = lastX + 134.0;
        } else {
            x = sequenceScroll + positionX + 15;
            x = std::min(std::max(x, double(positionX + 15)), double(viewportWidth - 32));
        }
        layoutPosition = Vector2(x, positionY + 15);
        any = UpdateSequence(story, nullptr, 0.0f) || any;
    }
    // The floating copy goes in last, behind the empty slot. In the shot row the order is the
    // reverse, which UpdatePosition has to allow for.
    if (draggedSequence)
        sequenceElements.push_back(draggedSequenceElement);
    return any;
}

// Adds one element to the sequence row at layoutPosition and, if that sequence is the selected
// one, fills the shot row above it. A null sequence makes the empty slot, which can't be selected
// and gets no icons.
bool Storyboard::UpdateSequence(Story* story, Sequence* sequence, float stackSide)
{
    DisplayElement e;
    e.sequence = sequence;
    e.story = story;
    e.box = Box2(layoutPosition + Vector2(64, 64), Vector2(64, 64));
    e.selected = sequence && sequence == GetSelectedSequence(story);
    e.stackedLeft = stackSide < 0.0f;
    e.stackedRight = stackSide > 0.0f;
    if (sequence)
        SetSequenceElementThumbnailAndTextLabel(sequence, e);
    const bool first = sequenceElements.empty();
    sequenceElements.push_back(e);
    bool result = first;
    if (!e.selected)
        return result;

    ShotSpecification* selectedShot = GetSelectedShot(sequence);
    // Counted afresh for each expanded row. SetShotElementPositionAndStacking uses the counts
    // while placing, and OnMouseMove later reads them to see whether there is anything left to
    // scroll to on a side.
    shotsStackedLeft = shotsStackedRight = 0;
    const Vector2 corner = e.box.center - Vector2(64, 64);
    // Centre of the first shot. It starts one pixel right of the left stacking limit, so with a
    // shotScroll of 0 the first shot is not stacked.
    Box2 running(Vector2(corner.x + 33 + shotScroll, corner.y + 167), Vector2(32, 32));
    const int rightLimit = viewportWidth - 67;
    Box2 lastPlaced = running;
    bool placedAny = false;
    for (unsigned i = 0; i < sequence->GetShotCount(); ++i) {
        ShotSpecification* shot = sequence->GetShot(i);
        ShotDisplayElement s;
        Box2 placed;
        if (SetShotElementPositionAndStacking(rightLimit, e, sequence, shot, running, placed, i, s))
            result = true;
        Box2 ignored;
        s.thumbnail = GetShotElementThumbnail(shot, s, ignored);
        s.label = GetShotElementTextLabel(shot, s, ignored);
        s.selected = shot == selectedShot;
        s.story = story;
        s.sequence = sequence;
        shotElements.push_back(s);
        lastPlaced = placed;
        placedAny = true;
        // The unstacked position advances by the full pitch even when this shot was moved into a
        // stack, so the next shot's place depends only on its index and the scroll.
        running.center.x += 70.0;
        // The copy is made once the shot has its icons and is in the row, because it clones both.
        // It is only pushed after the loop, so the reference to the last element stays valid
        // during the call.
        if (shot == draggedShot) {
            Box2 tb, lb;
            SetDraggingShotElement(shotElements.back(), s.thumbnail, tb, lb);
        }
    }
    if (draggedShot)
        shotElements.push_back(draggedShotElement);
    if (mode == EditMode) {
        ShotDisplayElement placeholder;
        placeholder.sequence = sequence;
        placeholder.story = story;
        // The empty slot follows the last shot's final place, stacked or not. A sequence without
        // shots puts it where the first shot would be.
        const Vector2 c = placedAny ? lastPlaced.center + Vector2(70, 0) : running.center;
        placeholder.box = Box2(c, Vector2(32, 32));
        if (shotElements.empty())
            result = true;
        shotElements.push_back(placeholder);
    }
    return result;
}

// Moves a shot that would pass either end of the row into a stack there and records which side. It
// relies on being called in index order, since the counters it raises shift the limit for the next
// shot. Returns true for the first shot of an empty row.
bool Storyboard::SetShotElementPositionAndStacking(int rightLimit, const DisplayElement& sequenceElement,
                                                   const Sequence* sequence, ShotSpecification* shot,
                                                   const Box2& box, Box2& placedBox, unsigned index,
                                                   ShotDisplayElement& out)
{
    placedBox = box;
    out.dropBefore = out.dropAfter = out.stackedLeft = out.stackedRight = false;
    // Each shot stacked left pushes the limit 3 pixels right. With a sequence centre at 164 the
    // limit starts at 132. At a shotScroll of -70, shot 0 would be at 63 and goes to 132; shot 1
    // would be at 133, below the new limit of 135, and is stacked there; shot 2 at 203 stays free.
    const double leftLimit = std::floor(sequenceElement.box.center.x) + 3.0 * shotsStackedLeft - 32.0;
    const double count = sequence ? double(sequence->GetShotCount()) : 0.0;
    // Leaves 3 pixels for each shot from this one to the end. With rightLimit 933 and four shots
    // the edges are 921, 924, 927 and 930.
    const double rightEdge = rightLimit - 3.0 * (count - index);
    if (leftLimit > box.center.x) {
        ++shotsStackedLeft;
        placedBox.center.x = leftLimit;
        out.stackedLeft = true;
    } else if (box.center.x > rightEdge) {
        ++shotsStackedRight;
        // The count was raised just above, so the first shot stacked right stays at least 3 pixels
        // beyond the left limit even when the row is too narrow for both stacks.
        placedBox.center.x = std::max(rightEdge, leftLimit + 3.0 * shotsStackedRight);
        out.stackedRight = true;
    }
    out.shot = shot;
    out.box = placedBox;
    return shotElements.empty();
}

// Shows the sequence's first shot. The icon is made on first use and kept in sequenceThumbnails; a
// failed attempt isn't stored, so the next layout tries again. The bounds are set on each call,
// because the cached icon outlives the row elements and has to follow the new layout.
DynamicIcon2D* Storyboard::GetSequenceElementThumbnail(Sequence* sequence, const DisplayElement& element, Box2& out)
{
    DynamicIcon2D* icon = nullptr;
    auto found = sequenceThumbnails.find(sequence);
    if (found != sequenceThumbnails.end()) {
        icon = found->second;
    } else if (sequence && sequence->GetFirstShot()) {
        icon = CreateThumbnail(sequence->GetFirstShot(), 126, 109);
        if (icon)
            sequenceThumbnails[sequence] = icon;
    }
    // The picture fills the top of the 128 pixel box: 9.5 + 54.5 reaches the upper edge at 64. Its
    // lower edge at -45 leaves 3 pixels above the label, which spans -64 to -48.
    out = Box2(element.box.center + Vector2(0, 9.5), Vector2(62, 54.5));
    if (icon)
        icon->SetBounds(out);
    return icon;
}

// Cached like the thumbnail, keyed by sequence. A sequence without shots gets no label unless one
// was already cached.
DynamicIcon2D* Storyboard::GetSequenceElementTextLabel(Sequence* sequence, const DisplayElement& element, Box2& out)
{
    DynamicIcon2D* icon = nullptr;
    auto found = sequenceLabels.find(sequence);
    if (found != sequenceLabels.end()) {
        icon = found->second;
    } else if (sequence && sequence->GetShotCount() > 0) {
        icon = CreateTextLabel(&sequence->GetName(), 10.0f, 128, 16);
        if (icon)
            sequenceLabels[sequence] = icon;
    }
    out = Box2(element.box.center - Vector2(0, 56), Vector2(64, 8));
    if (icon)
        icon->SetBounds(out);
    return icon;
}

// The shot row's counterpart of the sequence thumbnail, with its own cache. A null shot, as in the
// empty slot, creates nothing.
DynamicIcon2D* Storyboard::GetShotElementThumbnail(ShotSpecification* shot, const DisplayElement& element, Box2& out)
{
    DynamicIcon2D* icon = nullptr;
    auto found = shotThumbnails.find(shot);
    if (found != shotThumbnails.end()) {
        icon = found->second;
    } else if (shot) {
        icon = CreateThumbnail(shot, 62, 45);
        if (icon)
            shotThumbnails[shot] = icon;
    }
    // The same arrangement in a 64 pixel box: the picture spans -13 to 32 and the label -32 to
    // -16.
    out = Box2(element.box.center + Vector2(0, 9.5), Vector2(30, 22.5));
    if (icon)
        icon->SetBounds(out);
    return icon;
}

DynamicIcon2D* Storyboard::GetShotElementTextLabel(ShotSpecification* shot, const DisplayElement& element, Box2& out)
{
    DynamicIcon2D* icon = nullptr;
    auto found = shotLabels.find(shot);
    if (found != shotLabels.end()) {
        icon = found->second;
    } else if (shot) {
        icon = CreateTextLabel(&shot->GetName(), 10.0f, 64, 16);
        if (icon)
            shotLabels[shot] = icon;
    }
    out = Box2(element.box.center - Vector2(0, 24), Vector2(32, 8));
    if (icon)
        icon->SetBounds(out);
    return icon;
}

void Storyboard::SetSequenceElementThumbnailAndTextLabel(Sequence* sequence, DisplayElement& element)
{
    Box2 thumbnailBox, labelBox;
    element.thumbnail = GetSequenceElementThumbnail(sequence, element, thumbnailBox);
    element.label = GetSequenceElementTextLabel(sequence, element, labelBox);
    // The only caller passes a sequence that isn't null, so this can't match while nothing is
    // being dragged.
    if (sequence == draggedSequence)
        SetDraggingSequenceElement(element, element.thumbnail, thumbnailBox, element.label, labelBox);
}

// Builds the half-transparent copy that follows the pointer. The clones carry the same ID as the
// cached icons but have bounds of their own, so moving the copy leaves the slide in the row where
// it is. The clones belong to draggedSequenceElement, and the previous pair is freed first since
// each layout during a drag makes a new one.
void Storyboard::SetDraggingSequenceElement(DisplayElement& element, DynamicIcon2D* thumbnail, Box2& thumbnailBox,
                                            DynamicIcon2D* label, Box2& labelBox)
{
    delete draggedSequenceElement.thumbnail;
    delete draggedSequenceElement.label;
    draggedSequenceElement = element;
    const Vector2 pointer(mouseX, mouseY);
    draggedSequenceElement.box.center = pointer;
    draggedSequenceElement.dragCopy = true;
    // The assignment above also copied the pointers to the cached icons. They must be cleared, or
    // the next call would delete icons that the caches still hold when no clone replaces them.
    draggedSequenceElement.thumbnail = nullptr;
    draggedSequenceElement.label = nullptr;
    if (thumbnail) {
        auto* clone = new DynamicIcon2D(thumbnail->GetID());
        clone->SetFlag(thumbnail->GetFlag());
        thumbnailBox.center = pointer + Vector2(0, 9.5);
        clone->SetBounds(Box2(thumbnailBox.center, thumbnail->GetBounds().halfSize));
        draggedSequenceElement.thumbnail = clone;
    }
    if (label) {
        auto* clone = new DynamicIcon2D(label->GetID());
        labelBox.center = pointer - Vector2(0, 56);
        clone->SetBounds(Box2(labelBox.center, label->GetBounds().halfSize));
        draggedSequenceElement.label = clone;
    }
}

// Same steps and ownership as for a sequence, but the label is taken from the element itself, so
// the caller has to set element.label first.
void Storyboard::SetDraggingShotElement(ShotDisplayElement& element, DynamicIcon2D* thumbnail, Box2& thumbnailBox,
                                        Box2& labelBox)
{
    delete draggedShotElement.thumbnail;
    delete draggedShotElement.label;
    draggedShotElement = element;
    const Vector2 pointer(mouseX, mouseY);
    draggedShotElement.box.center = pointer;
    draggedShotElement.dragCopy = true;
    draggedShotElement.thumbnail = nullptr;
    draggedShotElement.label = nullptr;
    if (thumbnail) {
        auto* clone = new DynamicIcon2D(thumbnail->GetID());
        clone->SetFlag(thumbnail->GetFlag());
        thumbnailBox.center = pointer + Vector2(0, 9.5);
        clone->SetBounds(Box2(thumbnailBox.center, thumbnail->GetBounds().halfSize));
        draggedShotElement.thumbnail = clone;
    }
    if (element.label) {
        auto* clone = new DynamicIcon2D(element.label->GetID());
        labelBox.center = pointer - Vector2(0, 24);
        clone->SetBounds(Box2(labelBox.center, element.label->GetBounds().halfSize));
        draggedShotElement.label = clone;
    }
}

// Limits sequenceScroll so that at least one sequence stays in reach on either side.
void Storyboard::UpdateOffset()
{
    const Story* story = GetStory();
    const int n = story ? int(story->GetSequenceCount()) : 0;
    const int a = std::max(n - 1, 0), b = std::min(a, 4), d = std::min(n, 1);
    // At this limit the last sequence lands exactly on its slot in the left stack. With 5
    // sequences it is -(512 - 20 + 24) = -516, which puts the last one at 15 + 536 - 516 = 35 from
    // positionX, the fifth slot. Without sequences it is 0.
    const int lowest = -(128 * (n - d) - 5 * b + 6 * a);
    const int highest = viewportWidth - 32 - 128 * d - 6 * a;
    // The upper limit is applied last and so wins if a narrow viewport puts it below the lower
    // one.
    sequenceScroll = std::min(std::max(sequenceScroll, lowest), highest);
}

// ---------------------------------------------------------------------------
// Hover

void Storyboard::UpdateTitleBarRegion(bool& changed, bool& inRegion)
{
    const Vector2 p(mouseX, mouseY);
    for (int b = 0; b < 4; ++b) {
        const Box2 box(Vector2(positionX + kTitleButtonX[b], positionY + 243), Vector2(8, 8));
        const bool over = box.IsPointInside(p);
        if (over != titleButtonHovered[b]) {
            titleButtonHovered[b] = over;
            changed = true;
        }
    }
    if (Box2(Vector2(positionX + 100, positionY + 243), Vector2(93, 16)).IsPointInside(p))
        inRegion = true;
}

// Tells which of two overlapping slides is on top. It has to agree with the drawing order in
// DrawPanel, otherwise the pointer would pick a slide hidden beneath another.
bool Storyboard::IsFirstAboveSecondSlide(DisplayElement::Type row, int first, int second) const
{
    if (row == DisplayElement::SequenceRow) {
        // Slides before the selected one are covered by their right neighbour, slides after it by
        // their left neighbour, and the selected one covers both sides. With no selection, later
        // slides cover earlier ones.
        if (selectedSequenceIndex < 0 || first < selectedSequenceIndex)
            return first > second;
        if (first == selectedSequenceIndex)
            return true;
        return first < second;
    }
    const ShotDisplayElement& a = shotElements[size_t(first)];
    const ShotDisplayElement& b = shotElements[size_t(second)];
    // In the left stack later shots are on top, in the right stack earlier ones, and unstacked
    // shots lie above both stacks. Two unstacked shots are 70 apart and 64 wide, so they don't
    // overlap in the row.
    if (a.stackedLeft) {
        if (b.stackedLeft)
            return first > second;
        return b.stackedRight;
    }
    if (a.stackedRight)
        return b.stackedRight && first < second;
    return true;
}

// Works out hover, button and drop marks for the pointer position and updates mouseInRegion, which
// decides whether presses and the shot menu are accepted. Returns true if the pointer entered or
// left the panel's region or another tracked state changed.
bool Storyboard::UpdatePosition()
{
    bool changed = false, inRegion = false;
    UpdateTitleBarRegion(changed, inRegion);
    const Vector2 p(mouseX, mouseY);
    auto row = [&](auto& elements, DisplayElement::Type type, double radius, const Vector2& playAt,
                   const Vector2& targetAt, double size, bool rowDragged) {
        bool chosen = false, marked = false, clearMarks = false;
        const int count = int(elements.size());
        for (int i = 0; i < count; ++i) {
            DisplayElement& e = elements[size_t(i)];
            const bool was = e.hovered;
            e.hovered = false;
            if (e.box.IsPointInside(p)) {
                inRegion = true;
                // At most one element per row is hovered. Comparing with the next neighbour is
                // enough, because the loop moves on through a stack until it meets the slide that
                // covers the following one or the last slide under the pointer.
                if (!chosen && (i == count - 1 || !elements[size_t(i + 1)].box.IsPointInside(p) ||
                                IsFirstAboveSecondSlide(type, i, i + 1))) {
                    e.hovered = true;
                    chosen = true;
                }
                if (e.hovered || draggedSequence || draggedShot) {
                    const bool play = panelWithin(p, e.box.center + playAt, radius);
                    const bool target = panelWithin(p, e.box.center + targetAt, radius);
                    if (play != e.playHovered || target != e.targetHovered)
                        changed = true;
                    // These two are only refreshed while the pointer is on the element and may
                    // keep old values after it leaves. Readers therefore check hovered first.
                    e.playHovered = play;
                    e.targetHovered = target;
                }
            }
            if (e.hovered != was)
                changed = changed || e.hovered;
            // The margin equals the gap between elements, so the pointer doesn't leave the region
            // while it crosses from one slide to the next.
            if (Box2(e.box.center, e.box.halfSize + Vector2(6, 6)).IsPointInside(p))
                inRegion = true;
            if (!rowDragged || e.dragCopy || marked)
                continue;
            // The drop zone reaches from just right of the previous slide's centre to just left of
            // this one's: for a sequence centred at c it is c - 131 to c - 3, with the previous
            // centre at c - 134. It extends well above and below the row, so the pointer needn't
            // stay on it.
            const Box2 gap(Vector2(e.box.center.x - size / 2 - kElementGap / 2, e.box.center.y),
                           Vector2(e.box.halfSize.x, e.box.halfSize.y + size));
            if (!gap.IsPointInside(p))
                continue;
            const DisplayElement* previous = i > 0 ? &elements[size_t(i - 1)] : nullptr;
            // Stacked slides lie too close together for separate drop zones. Past the first
            // element, a stacked one only counts if it opens the right stack.
            if (i != 0 && e.stackedLeft == false && e.stackedRight == false) {
                // a plain element: fall through
            } else if (i != 0 && previous && e.stackedRight == previous->stackedRight) {
                continue;
            }
            auto shows = [&](int k) {
                if (k < 0 || k >= count)
                    return false;
                const DisplayElement& x = elements[size_t(k)];
                if (type == DisplayElement::SequenceRow)
                    return x.sequence && x.sequence == draggedSequence;
                return static_cast<const ShotDisplayElement&>(x).shot &&
                       static_cast<const ShotDisplayElement&>(x).shot == draggedShot;
            };
            // Dropping next to the dragged item's own place would change nothing, so the marks are
            // removed if either neighbour of the gap is that item.
            int self = i, before = i - 1;
            // While a shot is dragged in edit mode the row ends with the last shot, the floating
            // copy and the empty slot. For the slot, the real neighbour is thus two back; the copy
            // at i - 1 carries the dragged shot too and would rule out every drop at the end.
            if (type == DisplayElement::ShotRow && i == count - 1 && i > 1)
                self = before = i - 2;
            if (shows(self) || shows(before))
                clearMarks = true;
            // The mark goes on whichever slide is on top, so that the line drawn with it isn't
            // covered by its neighbour. OnLeftMouseUp treats both kinds of mark as the same gap.
            if (i != 0 && i != count - 1 && IsFirstAboveSecondSlide(type, i - 1, i))
                elements[size_t(i - 1)].dropAfter = true;
            else
                e.dropBefore = true;
            marked = true;
        }
        if (clearMarks)
            for (auto& e : elements)
                e.dropBefore = e.dropAfter = false;
    };
    // The radii and offsets match the places where the two drawing methods put the play and target
    // icons; they must be changed in both.
    row(sequenceElements, DisplayElement::SequenceRow, 10.0, Vector2(47, 46), Vector2(47, -30), kSequenceSize,
        draggedSequence != nullptr);
    row(shotElements, DisplayElement::ShotRow, 8.0, Vector2(20, 20), Vector2(20, -4), kShotSize,
        draggedShot != nullptr);
    if (inRegion != mouseInRegion) {
        mouseInRegion = inRegion;
        return true;
    }
    return changed;
}

// Returns a reference to a member string or to a name held by a sequence or shot. Entry 11 stands
// for no tooltip and is used while hidden, during a drag and as long as entry 0 is empty.
const std::wstring& Storyboard::GetTooltip() const
{
    const std::wstring& none = tooltips[11];
    if (!visible || tooltips[0].empty() || draggedSequence || draggedShot)
        return none;
    // String ids 75 to 85 map to entries 0 to 10, so id 77 is entry 2.
    auto text = [this](int stringId) -> const std::wstring& { return tooltips[stringId - 75]; };
    if (titleButtonHovered[0])
        return text(playing ? 78 : 77);
    if (titleButtonHovered[1])
        return text(79);
    if (titleButtonHovered[2])
        return text(loop ? 81 : 80);
    if (titleButtonHovered[3])
        return text(82);
    for (const DisplayElement& e : sequenceElements) {
        if (!e.hovered)
            continue;
        // The empty slot has no sequence, so this has to come before the name is read below.
        if (!e.sequence)
            return text(84);
        if (e.playHovered)
            return text(playing && playSequence == e.sequence ? 78 : 76);
        if (e.targetHovered)
            return text(83);
        return e.sequence->GetName();
    }
    for (const ShotDisplayElement& e : shotElements) {
        if (!e.hovered)
            continue;
        if (!e.shot)
            return text(85);
        if (e.playHovered)
            return text(playing && currentShot == e.shot ? 78 : 75);
        if (e.targetHovered)
            return text(83);
        return e.shot->GetName();
    }
    return none;
}

// Null means either that no sequence is hovered or that the empty slot is, so a drag can't pick up
// that slot.
Sequence* Storyboard::FindHighlightedSequence() const
{
    for (const DisplayElement& e : sequenceElements)
        if (e.hovered)
            return e.sequence;
    return nullptr;
}

ShotSpecification* Storyboard::FindHighlightedShot() const
{
    for (const ShotDisplayElement& e : shotElements)
        if (e.hovered)
            return e.shot;
    return nullptr;
}

// Reads the mark that OpenMenu leaves on the row element itself, so the answer only lasts as long
// as that element.
ShotSpecification* Storyboard::GetShotForOpenMenu() const
{
    for (const ShotDisplayElement& e : shotElements)
        if (e.menuOpen)
            return e.shot;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Pointer

bool Storyboard::OnLeftMouseDown(int x, int y)
{
    if (walkRecorder)
        return walkRecorder->OnLeftMouseDown(x, y);
    if (!visible || !mouseInRegion)
        return false;
    mouseX = x;
    mouseY = y;
    if (buttonDown)
        return false;
    pressX = x;
    pressY = y;
    buttonDown = true;
    dragging = false;
    // The sequence row takes the lower part of the panel, 15 + 128 = 143 pixels. The row in which
    // the press began decides what a drag scrolls, even if the pointer later leaves it.
    pressInSequenceRow = y < positionY + 143;
    // With the modifier held, the press picks up the hovered item and leaves the title buttons
    // alone.
    if (dragModifierDown) {
        draggedShot = FindHighlightedShot();
        draggedSequence = FindHighlightedSequence();
    } else {
        draggedShot = nullptr;
        draggedSequence = nullptr;
        if (UpdateSelection())
            RebuildDisplayElements();
        auto act = [this](int code) { Notify([code](StoryboardObserver* o) { o->OnUserAction(code); }); };
        if (titleButtonHovered[0]) {
            if (playing) {
                act(1);
                PausePlayback();
            } else if (paused) {
                act(2);
                ResumePlayback();
            } else {
                act(0);
                PlaybackStory(FirstStory());
            }
        } else if (titleButtonHovered[1]) {
            act(3);
            StopPlayback();
        } else if (titleButtonHovered[2]) {
            // The code depends on the state before the change, so observers are notified before
            // loop is flipped.
            act(loop ? 5 : 4);
            loop = !loop;
        } else if (titleButtonHovered[3]) {
            act(6);
            StopPlayback();
            SetVisible(false);
            // Once hidden, OnMouseMove returns early and no longer updates the hover state, so the
            // flag is cleared here.
            mouseInRegion = false;
        }
    }
    pressHandled = true;
    return true;
}

bool Storyboard::OnMouseMove(int x, int y)
{
    if (walkRecorder)
        return walkRecorder->OnMouseMove(x, y);
    if (!visible)
        return false;
    const int dx = x - mouseX;
    mouseX = x;
    mouseY = y;
    if (buttonDown && !dragging) {
        // The distance moved, both ways, decides a drag.
        const double moved = std::hypot(double(x - pressX), double(y - pressY));
        // Up to 3 pixels of movement still count as a click. Once set, dragging stays on until
        // release, even if the pointer returns to its starting point.
        dragging = moved > 3.0;
    }
    if (dragging) {
        if (dragModifierDown) {
            Update();
            return true;
        }
        if (pressInSequenceRow) {
            // Moving left also reduces the shot scroll by the same amount. With shotScroll at -100
            // and dx at -10, the sequence moves 10 left and shotScroll becomes -90, so the shots
            // hold their place until the scroll is used up at 0.
            sequenceScroll += dx;
            if (dx < 0)
                shotScroll -= dx;
        } else if ((dx < 0 && shotsStackedRight > 0) || (dx > 0 && shotsStackedLeft > 0)) {
            shotScroll += dx;
        }
        // Forces a new layout with the changed scroll; UpdateDisplay would otherwise keep the old
        // rows.
        sequenceElements.clear();
        shotScroll = std::min(shotScroll, 0);
        Update();
        return false;
    }
    Update();
    return false;
}

bool Storyboard::OnLeftMouseUp(int x, int y)
{
    if (walkRecorder)
        return walkRecorder->OnLeftMouseUp(x, y);
    // The close button hides the panel while the button is still held. Without this reset, the
    // next press after the panel is shown again would be ignored as a second press.
    if (!visible) {
        buttonDown = false;
        return false;
    }
    mouseX = x;
    mouseY = y;
    if (!buttonDown)
        return false;
    const bool itemDragged = draggedShot || draggedSequence;
    // The item goes before the element marked with dropBefore, or before the
    // element after the one marked with dropAfter (null: to the end).
    auto drop = [](const auto& row, auto item, auto itemOf, auto move) {
        // Row entries are searched for the first mark, and the floating copy is passed over both
        // as target and as successor. In a row A, B, C, a dropAfter mark on A moves the item
        // before B. The empty slot yields null, which means the end.
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i].dragCopy || !(row[i].dropBefore || row[i].dropAfter))
                continue;
            decltype(item) before = nullptr;
            if (row[i].dropBefore) {
                before = itemOf(row[i]);
            } else {
                for (size_t k = i + 1; k < row.size(); ++k)
                    if (!row[k].dragCopy) {
                        before = itemOf(row[k]);
                        break;
                    }
            }
            if (before != item)
                move(item, before);
            return;
        }
    };
    if (draggedShot)
        drop(shotElements, draggedShot, [](const ShotDisplayElement& e) { return e.shot; },
             [this](ShotSpecification* a, ShotSpecification* b) { MoveShot(a, b); });
    else if (draggedSequence)
        drop(sequenceElements, draggedSequence, [](const DisplayElement& e) { return e.sequence; },
             [this](Sequence* a, Sequence* b) { MoveSequence(a, b); });
    // The rows still show the old order, and the floating copy with it.
    if (itemDragged)
        sequenceElements.clear();
    // Has to come before the final Update, as UpdateDisplay goes on rebuilding with a floating
    // copy while either pointer is set.
    draggedShot = nullptr;
    draggedSequence = nullptr;
    if (!dragModifierDown && !dragging) {
        // UpdateSelection does nothing while buttonDown is set, so the flag must be cleared before
        // the call.
        buttonDown = false;
        dragging = false;
        if (UpdateSelection())
            RebuildDisplayElements();
    }
    buttonDown = false;
    dragging = false;
    // The release counts as handled only if the panel also took the press.
    const bool handled = pressHandled;
    pressHandled = false;
    UpdateOffset();
    Update();
    return handled;
}

// Carries out the click on whichever slide is hovered: add, play, target or select. The result
// tells the caller whether the rows need rebuilding.
bool Storyboard::UpdateSelection()
{
    if (buttonDown)
        return false;
    bool result = false;
    auto act = [this](int code) { Notify([code](StoryboardObserver* o) { o->OnUserAction(code); }); };
    // Work on copies: actions rebuild the rows.
    const std::vector<DisplayElement> sequences = sequenceElements;
    for (size_t i = 0; i < sequences.size(); ++i) {
        const DisplayElement& e = sequences[i];
        if (e.dragCopy)
            continue;
        if (!e.hovered) {
            if (e.sequence == GetSelectedSequence(e.story))
                result = true;
            continue;
        }
        result = true;
        if (!e.sequence) {
            if (mode != EditMode || !e.story)
                continue;
            act(7);
            Sequence* added = new Sequence;
            GenerateSequenceName(e.story, added);
            e.story->AddSequence(added);
            // The new sequence becomes the selected one before the rebuild, so its shot row is
            // open when its first shot is created.
            selectedSequenceIndex = int(e.story->GetIndexOfSequence(added));
            selectedSequences[e.story] = added;
            RebuildDisplayElements();
            if (!CreateShot(added)) {
                // Nothing to show in a sequence that got no shot.
                selectedSequences[e.story] = nullptr;
                e.story->DeleteSequence(added);
                RebuildDisplayElements();
            }
            continue;
        }
        if (e.playHovered) {
            if (playing && playSequence == e.sequence) {
                act(9);
                PausePlayback();
            } else if (paused && pausedSequence == e.sequence) {
                act(10);
                ResumePlayback();
            } else {
                act(8);
                PlaybackSequence(e.sequence);
            }
            break;
        }
        if (e.targetHovered) {
            act(11);
            TargetSequence(e.sequence);
            break;
        }
        // Clicking the open sequence again closes its shot row. Opening another one starts its
        // shots from an unscrolled position.
        if (e.selected) {
            act(13);
            selectedSequences[e.story] = nullptr;
        } else {
            act(12);
            selectedSequences[e.story] = e.sequence;
            selectedSequenceIndex = int(i);
            shotScroll = 0;
        }
        // Runs for both opening and closing, so the editor is given the clicked sequence's
        // selected shot either way.
        ShotSpecification* shot = GetSelectedShot(e.sequence);
        if (shot && shotEditor)
            shotEditor->SetShot(e.sequence, shot);
    }
    // Copied only now, because the sequence actions above may already have rebuilt the shot row.
    const std::vector<ShotDisplayElement> shots = shotElements;
    for (const ShotDisplayElement& e : shots) {
        if (e.dragCopy)
            continue;
        if (!e.hovered) {
            if (e.shot == GetSelectedShot(e.sequence))
                result = true;
            continue;
        }
        result = true;
        if (!e.shot) {
            act(14);
            CreateShot(e.sequence);
        } else if (e.playHovered) {
            if (playing && currentShot == e.shot) {
                act(16);
                PausePlayback();
            } else if (paused && pausedShot == e.shot) {
                act(17);
                ResumePlayback();
            } else {
                act(15);
                PlaybackSingleShot(e.shot);
            }
        } else if (e.targetHovered) {
            act(18);
            TargetShot(e.shot);
        } else if (e.shot != GetSelectedShot(e.sequence)) {
            act(19);
            selectedShots[e.sequence] = e.shot;
            if (shotEditor)
                shotEditor->SetShot(e.sequence, e.shot);
        }
    }
    return result;
}

// Marks the hovered shot for GetShotForOpenMenu and shows the menu. Works on the row itself rather
// than a copy, since the mark has to stay there, and clears older marks along the way. The empty
// slot and the floating copy get no menu.
bool Storyboard::OpenMenu()
{
    if (mode == PlaybackMode || !mouseInRegion || buttonDown || !renderer)
        return false;
    bool shown = false;
    for (ShotDisplayElement& e : shotElements) {
        e.menuOpen = false;
        if (e.hovered && e.shot && !e.dragCopy) {
            e.menuOpen = true;
            renderer->ShowMenu(MenuStoryboardShot);
            shown = true;
        }
    }
    return shown;
}

// ---------------------------------------------------------------------------
// Drawing

void Storyboard::DrawIcon(int texture, const Vector2& centre, double opacity)
{
    ResourceIcon2D* icon = Icon(texture);
    if (!icon || !renderer)
        return;
    icon->SetPosition(centre);
    icon->SetOpacity(opacity);
    renderer->RenderResourceIcon2D(icon);
}

// Draws from back to front: panel and title bar, sequences, shots, then a floating sequence on
// top. The order among slides must match IsFirstAboveSecondSlide.
void Storyboard::DrawPanel()
{
    // Artwork sizes; the buttons and markers take theirs from the geometry.
    auto sized = [this](int texture, double w, double h) {
        if (ResourceIcon2D* icon = Icon(texture))
            icon->SetSize(w, h);
    };
    sized(114, 512, 256);
    for (int t : {102, 103, 106, 107, 116})
        sized(t, t == 116 ? 256 : kSequenceSize, t == 116 ? 256 : kSequenceSize);
    for (int t : {108, 109, 110, 111, 112, 113})
        sized(t, kShotSize, kShotSize);
    for (int t = 117; t <= 143; ++t)
        sized(t, 16, 16);
    sized(145, 8, 128);
    sized(146, 8, 256);

    DrawIcon(114, Vector2(positionX + 256, positionY + 128), 1.0);
    const bool hoverPlay = titleButtonHovered[0];
    int play = playing ? 132 : paused ? 134 : 135;
    if (hoverPlay)
        play = playing || paused ? 133 : 136;
    const double titleY = positionY + 243;
    DrawIcon(play, Vector2(positionX + kTitleButtonX[0], titleY), 1.0);
    DrawIcon(titleButtonHovered[1] ? 143 : 142, Vector2(positionX + kTitleButtonX[1], titleY), 1.0);
    DrawIcon(loop ? (titleButtonHovered[2] ? 139 : 138) : (titleButtonHovered[2] ? 141 : 140),
             Vector2(positionX + kTitleButtonX[2], titleY), 1.0);
    DrawIcon(titleButtonHovered[3] ? 130 : 129, Vector2(positionX + kTitleButtonX[3], titleY), 1.0);

    const int n = int(sequenceElements.size());
    int floating = -1;
    auto drawSequence = [&](int i) {
        // Held back until the end, so the dragged sequence also floats above the shot row.
        if (sequenceElements[size_t(i)].dragCopy) {
            floating = i;
            return;
        }
        DrawSequenceDisplayElement(sequenceElements[size_t(i)]);
    };
    // With index 2 of 5 selected, the order is 0, 1, 4, 3, 2, so both sides lean under the
    // selected slide. An index outside the row falls back to plain left to right.
    if (selectedSequenceIndex < 0 || selectedSequenceIndex >= n) {
        for (int i = 0; i < n; ++i)
            drawSequence(i);
    } else {
        for (int i = 0; i < selectedSequenceIndex; ++i)
            drawSequence(i);
        for (int i = n - 1; i > selectedSequenceIndex; --i)
            drawSequence(i);
        drawSequence(selectedSequenceIndex);
    }
    const int m = int(shotElements.size());
    // The right stack is drawn from its far end inwards, so earlier shots cover later ones. The
    // loop ends at the first real shot that isn't stacked right; the empty slot and an unstacked
    // floating copy at the end of the row don't stop it.
    for (int i = m - 1; i >= 0; --i) {
        ShotDisplayElement& e = shotElements[size_t(i)];
        if (!e.stackedRight && e.thumbnail && !e.dragCopy)
            break;
        if (e.stackedRight)
            DrawShotDisplayElement(e);
    }
    for (ShotDisplayElement& e : shotElements)
        if (!e.stackedRight)
            DrawShotDisplayElement(e);
    if (floating >= 0)
        DrawSequenceDisplayElement(sequenceElements[size_t(floating)]);
}

void Storyboard::DrawSequenceDisplayElement(DisplayElement& e)
{
    const bool somethingDragged = draggedSequence || draggedShot;
    // Both the floating copy and the slide it came from are faded while the drag lasts.
    const double opacity = e.dragCopy || (e.sequence && e.sequence == draggedSequence) ? 0.4 : 1.0;
    const Vector2 c = e.box.center;
    // The backdrop of the open shot row comes first, so the slide and its shots are painted over
    // it.
    if (e.selected && !e.dragCopy)
        DrawIcon(116, Vector2(c.x + 60, positionY + 137), 1.0);
    if (e.thumbnail) {
        // The cached icon keeps its opacity between frames, so it is set every time; otherwise a
        // slide would stay faded after a drag.
        e.thumbnail->SetOpacity(opacity);
        renderer->RenderDynamicIcon2D(e.thumbnail);
    }
    int frame;
    if (!e.sequence)
        frame = e.hovered ? 107 : 106;
    else
        frame = e.hovered && !somethingDragged ? 103 : 102;
    DrawIcon(frame, c, opacity);
    if (e.hovered && e.thumbnail && !somethingDragged) {
        const bool playingThis = playing && playSequence == e.sequence;
        DrawIcon(playingThis ? (e.playHovered ? 126 : 125) : (e.playHovered ? 128 : 127), c + Vector2(47, 46), 1.0);
        DrawIcon(e.targetHovered ? 124 : 123, c + Vector2(47, -30), 1.0);
    }
    if (e.label) {
        e.label->SetOpacity(1.0);
        renderer->RenderDynamicIcon2D(e.label);
    }
    if (draggedSequence && !e.dragCopy) {
        // 67 is half the slide plus half the gap, which centres the line between two slides. The
        // floating copy never shows one.
        if (e.dropBefore)
            DrawIcon(146, c - Vector2(67, 0), 1.0);
        if (e.dropAfter)
            DrawIcon(146, c + Vector2(67, 0), 1.0);
    }
}

void Storyboard::DrawShotDisplayElement(ShotDisplayElement& e)
{
    const bool somethingDragged = draggedSequence || draggedShot;
    const double opacity = e.dragCopy || (e.shot && e.shot == draggedShot) ? 0.4 : 1.0;
    const Vector2 c = e.box.center;
    if (e.thumbnail) {
        e.thumbnail->SetOpacity(opacity);
        renderer->RenderDynamicIcon2D(e.thumbnail);
    }
    // A shot is highlighted while it is open in the editor or being played.
    const bool active = e.shot && ((shotEditor && shotEditor->IsOpen() && shotEditor->GetShot() == e.shot) ||
                                   (playing && currentShot == e.shot));
    int frame;
    if (!e.shot)
        frame = e.hovered && !somethingDragged ? 113 : 112;
    else if (active)
        frame = e.hovered ? 111 : 110;
    else
        frame = e.hovered ? 109 : 108;
    DrawIcon(frame, c, opacity);
    if (e.hovered && e.thumbnail && !somethingDragged) {
        const bool current = currentShot == e.shot;
        DrawIcon(current ? (e.playHovered ? 120 : 119) : (e.playHovered ? 122 : 121), c + Vector2(20, 20), 1.0);
        DrawIcon(e.targetHovered ? 118 : 117, c + Vector2(20, -4), 1.0);
    }
    if (e.label) {
        e.label->SetOpacity(opacity);
        renderer->RenderDynamicIcon2D(e.label);
    }
    if (draggedShot && !e.dragCopy) {
        // Here 35 is 32 + 3, the middle of the gap between two shots.
        if (e.dropBefore)
            DrawIcon(145, c - Vector2(35, 0), 1.0);
        if (e.dropAfter)
            DrawIcon(145, c + Vector2(35, 0), 1.0);
    }
}

} // namespace Orbwell
