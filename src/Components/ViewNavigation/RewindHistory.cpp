/*
 * Keeps a list of past cameras with pictures and lets the user slide a bracket along them to blend
 * between views. BeginElementRecord and EndElementRecord surround a camera movement and add its
 * result. OpenTimeline lays the elements out in a row, SlideTimeline turns the pointer into
 * weights, GetInterpolatedCamera blends by these weights, and CloseTimeline makes the heaviest
 * element current. The bracket's offset and the weights outlive the closing, until weightsStale
 * marks them as outdated. Observers are told of changes along the way and may alter their own
 * registration meanwhile.
 */
#include "ViewNavigation/RewindHistory.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Renderer.h"

#include <cmath>

namespace Orbwell {

RewindHistoryObserver::~RewindHistoryObserver() = default;

RewindHistory::RewindHistory() = default;

// Pictures are destroyed through the renderer, so a renderer that is set has to outlive this
// object.
RewindHistory::~RewindHistory()
{
    for (Element& e : elements)
        DestroyThumbnail(e.thumbnail);
}

template <class Call>
void RewindHistory::Notify(Call call)
{
    // A snapshot: an observer may remove any observer while being told.
    const std::vector<RewindHistoryObserver*> snapshot(observers.begin(), observers.end());
    // The second lookup skips an observer removed earlier in the same round, whose pointer may be
    // dead. One added during the round is first told at the next event.
    for (RewindHistoryObserver* o : snapshot)
        if (observers.count(o))
            call(o);
}

void RewindHistory::SetThumbnailSize(float size)
{
    thumbnailSize = size;
    for (Element& e : elements) {
        e.bounds.halfSize = Vector2(size / 2.0, size / 2.0);
        if (e.thumbnail)
            e.thumbnail->SetSize(size, size);
    }
}

// Zero means no limit. Lowering the limit drops the oldest elements: 30 elements and n = 20 remove
// 10. With the timeline open nothing is removed, but the limit is stored and the next
// AddHistoryElement trims to it.
void RewindHistory::SetMaxHistorySize(unsigned int n)
{
    if (n != 0 && (n < maxHistorySize || maxHistorySize == 0) && elements.size() >= n)
        RemoveHistoryElements(int(elements.size() - n));
    maxHistorySize = n;
}

bool RewindHistory::AddObserver(RewindHistoryObserver* observer)
{
    if (!observer)
        return false;
    // Registering the same observer twice has no further effect, and it is still told once per
    // event.
    observers.insert(observer);
    return true;
}

void RewindHistory::RemoveObserver(RewindHistoryObserver* observer)
{
    observers.erase(observer);
}

// ---------------------------------------------------------------------------
// Recording

bool RewindHistory::BeginElementRecord(const CameraParameters& camera)
{
    if (timelineOpen)
        return false;
    if (!recordEnabled) {
        // Disarming makes the matching EndElementRecord do nothing, even if recording is switched
        // on in between.
        recordArmed = false;
        return false;
    }
    recordStartCamera = camera;
    // A negative offset means the bracket was left to the right of the current element, between it
    // and the next. The blended view then replaces the next element and the left one survives.
    // With five elements and the bracket between 1 and 2, element 2 takes the camera, and 3 and 4
    // are removed.
    if (bracketOffset.x < 0.0 && !weightsStale && !bracketSnapped && currentElement < GetElementCount() - 1) {
        ++currentElement;
        const int index = currentElement;
        Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
    }
    // Starting a movement from an earlier element discards what came after it, as an undo list
    // does. An empty history gets its first element here.
    UpdateHistoryElement(currentElement, camera);
    return true;
}

bool RewindHistory::EndElementRecord(const CameraParameters& camera)
{
    if (timelineOpen)
        return false;
    // Skips one record and arms the next, so a begin that was refused does not block later
    // movements.
    if (!recordEnabled || !recordArmed) {
        recordArmed = true;
        return false;
    }
    recordArmed = true;
    // A movement that ended where it began adds nothing.
    if (cameraOperations && CamerasAreEqual(camera, recordStartCamera))
        return true;
    // A last element that showed none of the scene gives way to the new one. RemoveElement leaves
    // currentElement alone, and AddHistoryElement sets it right afterwards.
    if (!elements.empty() && elements.back().sceneOutsideView)
        RemoveElement(GetElementCount() - 1);
    AddHistoryElement(camera, nullptr);
    return true;
}

bool RewindHistory::AddElementSubrecord(const CameraParameters&)
{
    return true;
}

// Needs a valid index. Observers are told first, while the element and its picture can still be
// queried. The caller has to correct currentElement.
void RewindHistory::RemoveElement(int index)
{
    Notify([index](RewindHistoryObserver* o) { o->OnElementRemoved(index); });
    DestroyThumbnail(elements[size_t(index)].thumbnail);
    elements.erase(elements.begin() + index);
}

int RewindHistory::UpdateHistoryElement(int index, const CameraParameters& camera)
{
    weightsStale = true;
    if (!IsIndex(index))
        return AddHistoryElement(camera, nullptr);
    // Going from the end keeps the reported indices valid and leaves the elements before them in
    // place.
    for (int i = GetElementCount() - 1; i > index; --i)
        RemoveElement(i);
    Element& e = elements[size_t(index)];
    // An unchanged camera keeps its picture, which saves rendering a new one.
    if (cameraOperations && CamerasAreEqual(camera, e.camera)) {
        e.weight = 0.0;
        return 1;
    }
    e.camera = camera;
    DestroyThumbnail(e.thumbnail);
    e.thumbnail = nullptr;
    // Told before UpdateThumbnails, so an observer can supply its own picture through
    // SetElementThumbnail; only elements still without one get a rendered picture.
    if (!IsSceneOutsideView(camera))
        Notify([index, &camera](RewindHistoryObserver* o) { o->OnElementUpdated(index, camera); });
    UpdateThumbnails();
    // Looked up again, because the earlier reference would dangle if an observer made the list
    // reallocate.
    elements[size_t(index)].weight = 0.0;
    return 1;
}

int RewindHistory::AddHistoryElement(const CameraParameters& camera, DynamicIcon2D* thumbnail)
{
    // Makes room for the new element: with a limit of 10 and 10 elements, one is removed. An open
    // timeline refuses the removal, so the list can exceed the limit for a while.
    if (maxHistorySize != 0 && elements.size() >= maxHistorySize)
        RemoveHistoryElements(int(elements.size() - maxHistorySize + 1));
    Element e;
    e.camera = camera;
    e.thumbnail = thumbnail;
    e.sceneOutsideView = IsSceneOutsideView(camera);
    elements.push_back(e);
    const int index = GetElementCount() - 1;
    currentElement = pendingElement = index;
    if (thumbnail)
        thumbnail->SetSize(thumbnailSize, thumbnailSize);
    Notify([index, &camera](RewindHistoryObserver* o) { o->OnElementAdded(index, camera); });
    if (!thumbnail)
        UpdateThumbnails();
    return index;
}

bool RewindHistory::UpdateCurrentElement(const CameraParameters& camera)
{
    if (elements.empty() || timelineOpen || IsSceneOutsideView(camera))
        return false;
    UpdateHistoryElement(currentElement, camera);
    return true;
}

// Works only while the last element is current. Unlike UpdateHistoryElement it renders no new
// picture, so a placeholder is drawn until an observer or a later UpdateThumbnails supplies one.
bool RewindHistory::UpdateLastElement(const CameraParameters& camera)
{
    if (elements.empty() || currentElement != GetElementCount() - 1 || IsSceneOutsideView(camera))
        return false;
    Element& last = elements.back();
    if (cameraOperations && CamerasAreEqual(camera, last.camera))
        return true;
    last.camera = camera;
    DestroyThumbnail(last.thumbnail);
    last.thumbnail = nullptr;
    weightsStale = true;
    const int index = currentElement;
    Notify([index, &camera](RewindHistoryObserver* o) { o->OnElementUpdated(index, camera); });
    return true;
}

void RewindHistory::UpdateThumbnails()
{
    if (!renderer)
        return;
    const double s = thumbnailSize;
    for (Element& e : elements) {
        // Existing pictures are left alone; to refresh one, it has to be destroyed and set to null
        // first. A failed creation leaves null and is tried again at the next call.
        if (e.thumbnail)
            continue;
        e.bounds.halfSize = Vector2(s / 2.0, s / 2.0);
        e.thumbnail = renderer->CreateThumbnail(int(s), int(s), e.camera);
        if (e.thumbnail)
            e.thumbnail->SetSize(s, s);
    }
}

// ---------------------------------------------------------------------------
// Removing and moving

int RewindHistory::RemoveHistoryElements(int n)
{
    if (elements.empty() || timelineOpen || n <= 0)
        return 0;
    // Emptying the list goes through ClearHistory, so observers get one OnHistoryCleared instead
    // of a removal per element.
    if (n >= GetElementCount()) {
        const int count = GetElementCount();
        ClearHistory();
        return count;
    }
    for (int k = 0; k < n; ++k) {
        RemoveElement(0);
        if (currentElement > 0) {
            // Removing at the front shifts the indices down by one, so the current index follows
            // to stay on the same element. With current at 3 and n = 2 it ends at 1. At 0 it stays
            // and then stands for the next element.
            currentElement = pendingElement = currentElement - 1;
            const int index = currentElement;
            Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
        }
    }
    weightsStale = true;
    return n;
}

void RewindHistory::ClearHistory()
{
    for (Element& e : elements)
        DestroyThumbnail(e.thumbnail);
    currentElement = pendingElement = 0;
    weightsStale = true;
    elements.clear();
    // Sent last, so observers find an empty list and may add to it.
    Notify([](RewindHistoryObserver* o) { o->OnHistoryCleared(); });
}

bool RewindHistory::SetCurrentElementIndex(int index)
{
    if (elements.empty() || !IsIndex(index) || timelineOpen)
        return false;
    if (index == currentElement)
        return true;
    currentElement = pendingElement = index;
    weightsStale = true;
    Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
    return true;
}

bool RewindHistory::ShiftBackOneElement()
{
    // The first step back returns to the element the bracket had left.
    if (bracketOffset.x < 0.0 && !weightsStale) {
        // Marking the weights stale is enough: the next OpenTimeline centres the bracket on the
        // current element. The index does not change, so no observer is told.
        weightsStale = true;
        return true;
    }
    if (elements.empty() || currentElement < 1)
        return false;
    currentElement = pendingElement = currentElement - 1;
    weightsStale = true;
    const int index = currentElement;
    Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
    return true;
}

bool RewindHistory::ShiftForwardOneElement()
{
    // The mirror of the step back: a positive offset means the bracket is left of the current
    // element, so stepping forward lands on that element itself.
    if (bracketOffset.x > 0.0 && !weightsStale) {
        weightsStale = true;
        return true;
    }
    if (elements.empty() || currentElement >= GetElementCount() - 1)
        return false;
    currentElement = pendingElement = currentElement + 1;
    weightsStale = true;
    const int index = currentElement;
    Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
    return true;
}

bool RewindHistory::GetElementCamera(int index, CameraParameters& camera) const
{
    if (!IsIndex(index))
        return false;
    camera = elements[size_t(index)].camera;
    return true;
}

DynamicIcon2D* RewindHistory::GetElementThumbnail(int index) const
{
    return IsIndex(index) ? elements[size_t(index)].thumbnail : nullptr;
}

// On success the history takes ownership of the icon and later destroys it through the renderer.
// With an invalid index the icon stays with the caller. Passing the picture already held is
// harmless, since it is not destroyed.
bool RewindHistory::SetElementThumbnail(int index, DynamicIcon2D* icon)
{
    if (!IsIndex(index))
        return false;
    Element& e = elements[size_t(index)];
    if (icon != e.thumbnail) {
        DestroyThumbnail(e.thumbnail);
        e.thumbnail = icon;
        if (icon)
            icon->SetSize(thumbnailSize, thumbnailSize);
    }
    return true;
}

bool RewindHistory::GetTransitionCamera(CameraParameters& camera) const
{
    if (elements.empty())
        return false;
    camera = elements[size_t(currentElement)].camera;
    return true;
}

// ---------------------------------------------------------------------------
// Timeline

void RewindHistory::OpenTimeline(const Vector2& p, const CameraParameters& camera)
{
    pendingElement = currentElement;
    // Only the last element is refreshed with the present camera, because UpdateHistoryElement
    // would cut off the elements behind an earlier one.
    if (!elements.empty() && currentElement == GetElementCount() - 1)
        UpdateHistoryElement(currentElement, camera);
    // Without stale weights, the offset of the last session is kept and the bracket reopens
    // between the same two views.
    if (weightsStale) {
        bracketOffset.x = 0.0;
        bracketSnapped = snappingEnabled;
    }
    const double step = double(thumbnailGapSize) + double(thumbnailSize);
    for (int j = 0; j < GetElementCount(); ++j) {
        Element& e = elements[size_t(j)];
        // The current element goes under the pointer, shifted by the kept offset. With a step of
        // 100, p.x = 400, no offset and element 2 current, element 0 lies at 200 and element 3 at
        // 500.
        e.bounds.center = Vector2(p.x + step * (j - currentElement), p.y) + bracketOffset;
        if (e.thumbnail)
            e.thumbnail->SetPosition(e.bounds.center);
        if (weightsStale)
            e.weight = j == currentElement ? 1.0 : 0.0;
    }
    weightsStale = false;
    timelineOpen = true;
    scrollPosition = openPosition = bracketPosition = p;
    leftScrollEdge = Vector2(2.0 * step, p.y);
    rightScrollEdge = Vector2(viewportWidth - 2.0 * step, p.y);
    // A viewport narrower than four steps would cross the edges: width 300 and step 100 give 200
    // and 100, which are exchanged.
    if (rightScrollEdge.x < leftScrollEdge.x)
        std::swap(leftScrollEdge.x, rightScrollEdge.x);
    pointerCorrection = Vector2();
    snapShift = 0.0;
    Notify([](RewindHistoryObserver* o) { o->OnTimelineOpened(); });
}

void RewindHistory::SlideTimeline(const Vector2& p)
{
    if (!timelineOpen || elements.empty())
        return;
    const int n = GetElementCount();
    const double step = double(thumbnailGapSize) + double(thumbnailSize);
    const double m = 2.0 * step;
    // Adds the overrun collected at the ends of the row, so the pointer can run on while the
    // bracket stands still.
    const Vector2 q = p + pointerCorrection;

    double d = 0.0;
    if (q.x < leftScrollEdge.x) {
        d = q.x - leftScrollEdge.x;
        const double first = elements.front().bounds.center.x;
        // Scrolling right stops when the first element is two steps from the left side. With m =
        // 200, first at 180 and d = -50 it would reach 230, so d becomes -20.
        if (first - d > m) {
            d = first - m;
            if (!(d < 0.0))
                d = 0.0;
        }
    } else if (q.x > rightScrollEdge.x) {
        d = q.x - rightScrollEdge.x;
        const double last = elements.back().bounds.center.x;
        if (last - d < viewportWidth - m) {
            d = last - (viewportWidth - m);
            if (!(d > 0.0))
                d = 0.0;
        }
    }
    // The edges shift along with the scroll, so a resting pointer does not scroll on; the next
    // slide scrolls only by further movement.
    scrollPosition.x += d;
    leftScrollEdge.x += d;
    rightScrollEdge.x += d;
    bracketPosition.x = q.x - (scrollPosition.x - openPosition.x);
    Vector2 a = q - (scrollPosition - openPosition);
    // The distance the whole row moves in this slide: against the scroll, plus the snap shift that
    // the previous slide had taken out.
    double w = -d + snapShift;
    snapShift = 0.0;

    bool snapped = false;
    if (snappingEnabled) {
        for (const Element& e : elements) {
            const double cx = e.bounds.center.x + w;
            const double gap = std::fabs(cx - a.x);
            // An element catches the bracket within 4 pixels and holds it up to 16, so small
            // tremors at the border do not make it flicker.
            if (gap < 4.0 || (bracketSnapped && gap < 16.0)) {
                const double shift = cx - a.x;
                // Without scrolling the bracket jumps to the element. While scrolling it stays
                // near the edge, and the row is moved to it instead; the next slide gives that
                // shift back.
                if (d == 0.0) {
                    bracketPosition.x += shift;
                } else {
                    snapShift = shift;
                    w -= shift;
                }
                a.x = cx;
                snapped = true;
                break;
            }
        }
    }
    bracketSnapped = snapped;

    double best = -1.0, total = 0.0;
    for (int i = 0; i < n; ++i) {
        Element& e = elements[size_t(i)];
        const double squareCentre = e.bounds.center.x;
        e.bounds.center.x += w;
        if (e.thumbnail)
            e.thumbnail->SetPosition(e.bounds.center);
        double u = step > 0.0 ? (a.x - squareCentre) / step : 0.0;
        u = u < -1.0 ? -1.0 : (u > 1.0 ? 1.0 : u);
        // The weight falls from 1 at the element's centre to 0 one step away. With a step of 100
        // and the bracket 25 to its right, the element gets 0.75 and its right neighbour 0.25.
        double weight = 1.0 - std::fabs(u);
        // Beyond either end the outermost element counts in full, so the weights do not fade to
        // nothing.
        if ((i == 0 && a.x < squareCentre) || (i == n - 1 && a.x > squareCentre))
            weight = 1.0;
        e.weight = weight;
        total += weight;
        // With equal weights the earlier element stays pending.
        if (weight > best) {
            best = weight;
            pendingElement = i;
            if (snappingEnabled && weight == 1.0) {
                bracketOffset.x = 0.0;
                bracketSnapped = true;
            } else {
                // Negative when the bracket is to the right of the pending element;
                // BeginElementRecord and both shift methods depend on this sign.
                bracketOffset.x = e.bounds.center.x - a.x;
            }
        }
    }
    // The weights must add up to 1, since GetInterpolatedCamera uses them directly as blend
    // factors.
    if (total > 0.0)
        for (Element& e : elements)
            e.weight /= total;

    const double first = elements.front().bounds.center.x;
    const double last = elements.back().bounds.center.x;
    if (bracketPosition.x < first) {
        // The overrun is stored, so the bracket moves as soon as the pointer turns back. A bracket
        // 30 pixels before the first element adds 30 to later pointer positions.
        pointerCorrection.x += first - bracketPosition.x;
        bracketPosition.x = first;
    } else if (bracketPosition.x > last) {
        pointerCorrection.x += last - bracketPosition.x;
        bracketPosition.x = last;
    }
    const int pending = pendingElement;
    const double pendingWeight = elements[size_t(pending)].weight;
    Notify([pending, pendingWeight](RewindHistoryObserver* o) { o->OnBracketMoved(pending, pendingWeight); });
}

// The position is ignored: the last slide has already chosen the pending element.
void RewindHistory::CloseTimeline(const Vector2&)
{
    // The new index is announced while the timeline still counts as open, so an observer calling
    // SetCurrentElementIndex for another element is refused at this point.
    if (pendingElement != currentElement) {
        currentElement = pendingElement;
        const int index = currentElement;
        Notify([index](RewindHistoryObserver* o) { o->OnCurrentElementChanged(index); });
    }
    timelineOpen = false;
    Notify([](RewindHistoryObserver* o) { o->OnTimelineClosed(); });
}

bool RewindHistory::GetInterpolatedCamera(CameraParameters& out) const
{
    if (elements.empty())
        return false;
    out = CameraParameters();
    out.extra1 = out.extra2 = out.extra3 = 0.0;
    int k = 0, g = -1;
    for (int i = 0; i < GetElementCount(); ++i)
        if (elements[size_t(i)].weight > 0.0) {
            if (g < 0)
                g = i;
            ++k;
        }
    // The usual case of two neighbours is blended as a rotation. Adding up positions and up
    // vectors would cut the corner and bring the eye too close on large turns.
    if (k == 2 && IsIndex(g + 1) && elements[size_t(g) + 1].weight > 0.0) {
        const CameraParameters& P = elements[size_t(g)].camera;
        const CameraParameters& Q = elements[size_t(g) + 1].camera;
        // The weights add up to 1, so the later element's weight is the blend factor: 0.25 means a
        // quarter of the way from P to Q.
        const double t = elements[size_t(g) + 1].weight;
        double m[9];
        Quaternion::Slerp(t, CameraFrameQuaternion(P), CameraFrameQuaternion(Q)).ToMatrix(m);
        const Vector3 view(m[0], m[1], m[2]);
        const Vector3 up(m[3], m[4], m[5]);
        const double distance = (Q.target - Q.position).Length() * t + (P.target - P.position).Length() * (1 - t);
        auto lerp = [t](double a, double b) { return a * (1.0 - t) + b * t; };
        out.target = P.target * (1.0 - t) + Q.target * t;
        // The eye is derived from target, direction and blended distance. Distances of 10 and 20
        // with t = 0.25 give 12.5, so the eye swings around the target.
        out.position = out.target - view * distance;
        out.upVector = up;
        out.pivot = P.pivot * (1.0 - t) + Q.pivot * t;
        out.fovLeft = lerp(P.fovLeft, Q.fovLeft);
        out.fovRight = lerp(P.fovRight, Q.fovRight);
        out.fovTop = lerp(P.fovTop, Q.fovTop);
        out.fovBottom = lerp(P.fovBottom, Q.fovBottom);
        out.orthoWidth = lerp(P.orthoWidth, Q.orthoWidth);
        out.orthoHeight = lerp(P.orthoHeight, Q.orthoHeight);
        out.extra1 = lerp(P.extra1, Q.extra1);
        out.extra2 = lerp(P.extra2, Q.extra2);
        out.extra3 = lerp(P.extra3, Q.extra3);
        // A projection cannot be mixed, so it comes from the heavier side and switches at the
        // middle, where a tie goes to the later element.
        const CameraParameters& lead = elements[size_t(g) + 1].weight >= elements[size_t(g)].weight ? Q : P;
        out.projection = lead.projection;
        out.autoOrthographic = lead.autoOrthographic;
        return true;
    }
    // Covers the remaining cases with plain weighted sums. A single element of weight 1
    // contributes its own camera unchanged.
    int heaviest = 0;
    for (int i = 0; i < GetElementCount(); ++i) {
        const Element& e = elements[size_t(i)];
        const double w = e.weight;
        if (w > elements[size_t(heaviest)].weight)
            heaviest = i;
        out.position += e.camera.position * w;
        out.target += e.camera.target * w;
        out.upVector += e.camera.upVector * w;
        out.pivot += e.camera.pivot * w;
        out.fovLeft += e.camera.fovLeft * w;
        out.fovRight += e.camera.fovRight * w;
        out.fovTop += e.camera.fovTop * w;
        out.fovBottom += e.camera.fovBottom * w;
        out.orthoWidth += e.camera.orthoWidth * w;
        out.orthoHeight += e.camera.orthoHeight * w;
        out.extra1 += e.camera.extra1 * w;
        out.extra2 += e.camera.extra2 * w;
        out.extra3 += e.camera.extra3 * w;
    }
    out.projection = elements[size_t(heaviest)].camera.projection;
    out.autoOrthographic = elements[size_t(heaviest)].camera.autoOrthographic;
    return true;
}

void RewindHistory::Draw(const CameraParameters& camera)
{
    if (!renderer || !timelineOpen || elements.empty())
        return;
    const Box2 viewport(Vector2(viewportWidth / 2.0, viewportHeight / 2.0),
                        Vector2(viewportWidth / 2.0, viewportHeight / 2.0));
    // A refused start has no matching EndRender.
    if (!renderer->BeginRender(viewport, camera, Renderer::Overlay2D))
        return;
    ResourceIcon2D bracket(bracketSnapped ? TextureRewindBracketSnapped : TextureRewindBracket);
    bracket.SetSize(128, 128);
    bracket.SetPosition(bracketPosition);
    // Submitted before the pictures, which therefore follow it in drawing order.
    renderer->RenderResourceIcon2D(&bracket);
    for (const Element& e : elements) {
        if (e.thumbnail) {
            renderer->RenderDynamicIcon2D(e.thumbnail);
        } else {
            ResourceIcon2D placeholder(TextureRewindNoThumbnail);
            placeholder.SetBounds(e.bounds);
            renderer->RenderResourceIcon2D(&placeholder);
        }
        ResourceIcon2D frame(TextureRewindThumbnailFrame);
        frame.SetBounds(e.bounds);
        // The plain and the highlighted frame fade into each other: a weight of 0.75 draws them at
        // 0.25 and 0.75.
        frame.SetOpacity(1.0 - e.weight);
        renderer->RenderResourceIcon2D(&frame);
        ResourceIcon2D highlight(TextureRewindThumbnailFrameHighlighted);
        highlight.SetBounds(e.bounds);
        highlight.SetOpacity(e.weight);
        renderer->RenderResourceIcon2D(&highlight);
    }
    renderer->EndRender();
}

// ---------------------------------------------------------------------------

bool RewindHistory::IsSceneOutsideView(const CameraParameters& camera) const
{
    // Without camera operations there is no way to tell, and the camera counts as seeing the
    // scene.
    return cameraOperations && cameraOperations->IsSceneOutsideView(camera);
}

// Takes copies, because both up vectors are changed before the comparison.
bool RewindHistory::CamerasAreEqual(CameraParameters a, CameraParameters b) const
{
    for (CameraParameters* c : {&a, &b}) {
        const Vector3 view = c->target - c->position;
        // Leaves only the part of the up vector at right angles to the view, so cameras whose up
        // vectors differ just by a lean along the view direction compare as equal.
        c->upVector = view.Cross(c->upVector).Cross(view);
        c->upVector.Normalize();
    }
    if (a.autoOrthographic != b.autoOrthographic)
        return false;
    return cameraOperations && cameraOperations->CheckCamerasEqual(a, b);
}

// The pointer is a copy, so whatever DestroyDynamicIcon writes to it does not reach the caller.
// The caller has to clear or drop its own pointer.
void RewindHistory::DestroyThumbnail(DynamicIcon2D* thumbnail)
{
    if (renderer && thumbnail)
        renderer->DestroyDynamicIcon(thumbnail);
}

} // namespace Orbwell
