/*
 * Turns stored shot descriptions into running camera animations, and keeps those descriptions in
 * ordered, owning lists. A story holds sequences and a sequence holds shot specifications; both
 * forward their list work to one shared template, so lookup, insertion and removal behave alike at
 * the two levels. Inserting a raw pointer hands it to the list, whose destructor deletes it, while
 * removing it hands it back to the caller. To play a shot, its specification fills the parameter
 * record that suits its type and passes it to the camera operations, returning their result.
 */
#include "ViewNavigation/Story.h"

#include "ViewNavigation/CameraOperations.h"

#include <algorithm>

namespace Orbwell {

namespace {

// Returned as the index of an item that is not in the list. Test for it before using an index:
// insertion would treat it as past the end and append.
constexpr unsigned int kStoryAbsent = 0xFFFFFFFFu;
// Lengths below this count as zero where they would otherwise be divisors.
constexpr double kStoryTiny = 1.1920928955078125e-07; // 2^-23

// The list operations stories and sequences share.
template <class T> struct StoryList {
    // Compares pointers, not contents, so an equal copy of an item is not found.
    static unsigned int IndexOf(const std::vector<T*>& list, const T* item)
    {
        const auto it = std::find(list.begin(), list.end(), item);
        return it == list.end() ? kStoryAbsent : unsigned(it - list.begin());
    }
    static T* At(const std::vector<T*>& list, unsigned int index)
    {
        return index < list.size() ? list[index] : nullptr;
    }
    // Names need not be unique: the first match in list order wins. Null entries are skipped.
    static T* Find(const std::vector<T*>& list, const std::wstring& name)
    {
        for (T* item : list)
            if (item && item->GetName() == name)
                return item;
        return nullptr;
    }
    // Returns the index the item really got, which differs from the requested one when that lies
    // past the end: asking for 9 in a list of 3 appends and returns 3. There is no check for
    // duplicates, and an item must be in only one list once, because DeleteAll deletes every
    // entry.
    static unsigned int Insert(std::vector<T*>& list, unsigned int index, T* item)
    {
        if (index >= list.size()) {
            list.push_back(item);
            return unsigned(list.size() - 1);
        }
        list.insert(list.begin() + index, item);
        return index;
    }
    // Takes the item out without deleting it, so the caller owns it afterwards. Null means it was
    // not in the list.
    static T* Remove(std::vector<T*>& list, T* item)
    {
        const auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end())
            return nullptr;
        list.erase(it);
        return item;
    }
    static void Move(std::vector<T*>& list, T* moved, T* before)
    {
        // Removal comes first because erasing invalidates iterators; `before` is looked up in the
        // shortened list. With A, B, C, moving A before C gives B, A, C. A null `before` moves the
        // item to the end.
        Remove(list, moved);
        const auto it = before ? std::find(list.begin(), list.end(), before) : list.end();
        // A `before` not in the list would lose the moved item: it goes last.
        list.insert(it, moved);
    }
    static void DeleteAll(std::vector<T*>& list)
    {
        for (T* item : list)
            delete item;
        list.clear();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Shot specifications

ShotSpecification::ShotSpecification() = default;

ShotSpecification::ShotSpecification(const CameraParameters& camera) : cameraParameters(camera) {}

ShotSpecification::~ShotSpecification() = default;

// Elements are appended unsorted, so they must be recorded in rising time order: WalkRecording
// takes the last one's time as the full length.
void ShotSpecification::AddRecordedElement(const CameraParameters& camera, double time)
{
    RecordedElement element;
    element.camera = camera;
    element.time = time;
    recordedElements.push_back(element);
}

// Holds a view by running a transition that ends at the stored camera. An ease of 1.0 spreads the
// eased movement over the whole duration.
bool ShotSpecification::BeginStill(CameraOperations* operations) const
{
    TransitionShotParameters p;
    p.camera = cameraParameters;
    p.ease = 1.0;
    p.duration = duration;
    return operations->BeginShot(p);
}

// Not const, because the zoom cases change the stored camera. False also covers a null argument
// and a shot type with no case here.
bool ShotSpecification::BeginShot(CameraOperations* operations)
{
    if (!operations)
        return false;
    switch (shotType) {
    case TrackLeft:
    case TrackRight: {
        TrackShotParameters p;
        p.direction = shotType == TrackLeft ? 1 : 0;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        p.distance = leftRightDistance;
        p.lookAtCenterOfInterest = lookAtCenterOfInterest;
        return operations->BeginShot(p);
    }
    case ZoomIn:
    case ZoomOut: {
        // The zoom shot works towards or away from the pivot, so the pivot is put on the target
        // before the distance is measured.
        cameraParameters.pivot = cameraParameters.target;
        const double d = (cameraParameters.pivot - cameraParameters.position).Length();
        ZoomShotParameters p;
        p.direction = shotType == ZoomIn ? 0 : 1;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        // Turns a length into a fraction of the eye's distance to the pivot: 2.5 at a distance of
        // 10 gives 0.25. With the eye on the pivot the fraction is 0, which avoids dividing by
        // zero.
        p.fraction = d < kStoryTiny ? 0.0 : inOutDistance / d;
        return operations->BeginShot(p);
    }
    case CraneUp:
    case CraneDown: {
        CraneShotParameters p;
        p.direction = shotType == CraneUp ? 1 : 0;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        p.upDownDistance = upDownDistance;
        p.leftRightDistance = leftRightDistance;
        // In and out movement is passed per unit of vertical movement: 2 in over 4 up gives 0.5.
        // Without a usable vertical distance the ratio is 1.
        p.inOutRatio = upDownDistance < kStoryTiny ? 1.0 : inOutDistance / upDownDistance;
        p.lookAtCenterOfInterest = lookAtCenterOfInterest;
        return operations->BeginShot(p);
    }
    case Look: {
        LookShotParameters p;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        // Look angles are passed with the opposite sign, 30 becoming -30, whereas Orbit passes its
        // angles unchanged.
        p.leftRightAngle = -leftRightAngle;
        p.upDownAngle = -upDownAngle;
        return operations->BeginShot(p);
    }
    case Orbit: {
        OrbitShotParameters p;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        p.leftRightAngle = leftRightAngle;
        p.upDownAngle = upDownAngle;
        return operations->BeginShot(p);
    }
    case PanAndZoom: {
        PanZoomShotParameters p;
        p.cameraPosition = cameraPosition;
        p.duration = duration;
        p.leftRightDistance = leftRightDistance;
        p.upDownDistance = upDownDistance;
        // Here the stored value is a multiple of the distance from eye to target, unlike in the
        // zoom cases: 0.5 at a distance of 12 gives 6.
        p.inOutDistance = (cameraParameters.target - cameraParameters.position).Length() * inOutDistance;
        return operations->BeginShot(p);
    }
    case Still: return BeginStill(operations);
    case WalkRecording: {
        // Fewer than two cameras, or no time between first and last, give
        // no key times: the recording holds still instead.
        if (recordedElements.size() < 2 || !(recordedElements.back().time > 0.0))
            return BeginStill(operations);
        KeyframeShotParameters p;
        const double last = recordedElements.back().time;
        for (const RecordedElement& e : recordedElements) {
            p.keyframes.push_back(e.camera);
            // Scales recorded times to fractions of the shot, so playback lasts the set duration
            // whatever the recording took: times 0, 2 and 8 become 0, 0.25 and 1.
            p.keyTimes.push_back(e.time / last);
        }
        p.duration = duration;
        return operations->BeginShot(p);
    }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Sequences

Sequence::~Sequence()
{
    StoryList<ShotSpecification>::DeleteAll(shots);
}

ShotSpecification* Sequence::GetShot(unsigned int index) const
{
    return StoryList<ShotSpecification>::At(shots, index);
}

// Null when the sequence is empty.
ShotSpecification* Sequence::GetFirstShot() const
{
    return GetShot(0);
}

unsigned int Sequence::GetIndexOfShot(const ShotSpecification* shot) const
{
    return StoryList<ShotSpecification>::IndexOf(shots, shot);
}

bool Sequence::ContainsShot(const ShotSpecification* shot) const
{
    return GetIndexOfShot(shot) != kStoryAbsent;
}

ShotSpecification* Sequence::FindShot(const std::wstring& n) const
{
    return StoryList<ShotSpecification>::Find(shots, n);
}

unsigned int Sequence::AddShot(ShotSpecification* shot)
{
    return InsertShot(GetShotCount(), shot);
}

unsigned int Sequence::InsertShot(unsigned int index, ShotSpecification* shot)
{
    return StoryList<ShotSpecification>::Insert(shots, index, shot);
}

ShotSpecification* Sequence::RemoveShot(ShotSpecification* shot)
{
    return StoryList<ShotSpecification>::Remove(shots, shot);
}

bool Sequence::DeleteShot(ShotSpecification* shot)
{
    // Only a shot found in this sequence is deleted; a pointer from elsewhere is left alone and
    // gives false.
    if (!RemoveShot(shot))
        return false;
    delete shot;
    return true;
}

void Sequence::MoveShot(ShotSpecification* moved, ShotSpecification* before)
{
    StoryList<ShotSpecification>::Move(shots, moved, before);
}

// ---------------------------------------------------------------------------
// Stories

Story::~Story()
{
    StoryList<Sequence>::DeleteAll(sequences);
}

Sequence* Story::GetSequence(unsigned int index) const
{
    return StoryList<Sequence>::At(sequences, index);
}

Sequence* Story::GetFirstSequence() const
{
    return GetSequence(0);
}

unsigned int Story::GetIndexOfSequence(const Sequence* sequence) const
{
    return StoryList<Sequence>::IndexOf(sequences, sequence);
}

bool Story::ContainsSequence(const Sequence* sequence) const
{
    return GetIndexOfSequence(sequence) != kStoryAbsent;
}

Sequence* Story::FindSequence(const std::wstring& n) const
{
    return StoryList<Sequence>::Find(sequences, n);
}

unsigned int Story::AddSequence(Sequence* sequence)
{
    return InsertSequence(GetSequenceCount(), sequence);
}

unsigned int Story::InsertSequence(unsigned int index, Sequence* sequence)
{
    return StoryList<Sequence>::Insert(sequences, index, sequence);
}

Sequence* Story::RemoveSequence(Sequence* sequence)
{
    return StoryList<Sequence>::Remove(sequences, sequence);
}

// Deleting a sequence also deletes the shots it still holds, so pointers to them become invalid
// too.
bool Story::DeleteSequence(Sequence* sequence)
{
    if (!RemoveSequence(sequence))
        return false;
    delete sequence;
    return true;
}

void Story::MoveSequence(Sequence* moved, Sequence* before)
{
    StoryList<Sequence>::Move(sequences, moved, before);
}

} // namespace Orbwell
