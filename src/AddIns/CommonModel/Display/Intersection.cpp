/*
 * Runs the hit test for an event and offers the event to the handlers that were hit.
 * IntersectionTest::event() records itself in the call, has the host fill the list nearest first,
 * then drops hits on hidden items and transparent texels. IntersectionDispatch::event() reads that
 * test back from the call, so the test must have run for the same event beforehand. Hits refer to
 * items and handlers weakly, so either may die between the two steps and then reads as null.
 */
#include "AddIns/CommonModel/Display/Intersection.h"

#include <cstdint>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/EventHandler.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/DebugChannel.h"
#include "RasterImage/Image.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

// ---- one hit -------------------------------------------------------------------

Intersection::Intersection() = default;
Intersection::~Intersection() = default;

Intersection::Intersection(const Intersection& other)
    : m_position(other.m_position),
      m_distance(other.m_distance),
      m_primitive(other.m_primitive),
      m_primitiveIndex(other.m_primitiveIndex),
      m_edgeParam(other.m_edgeParam),
      m_v(other.m_v),
      m_drawItem(other.m_drawItem),
      m_handler(other.m_handler)
{
}

Intersection& Intersection::operator=(const Intersection& other)
{
    m_position = other.m_position;
    m_distance = other.m_distance;
    m_primitive = other.m_primitive;
    m_primitiveIndex = other.m_primitiveIndex;
    m_edgeParam = other.m_edgeParam;
    m_v = other.m_v;
    m_drawItem = other.m_drawItem;
    m_handler = other.m_handler;
    return *this;
}

void Intersection::primitive(PrimitiveType type, int index, float edgeParam, float v)
{
    m_primitive = type;
    m_primitiveIndex = index;
    m_edgeParam = edgeParam;
    m_v = v;
}

// A mesh hit stores its u in the edge parameter, so the pair is a texture coordinate only when
// primitive() is eMeshFace.
void Intersection::meshUV(krLinear::Point2& uv) const
{
    uv.set(m_edgeParam, m_v);
}

void Intersection::drawItem(DrawItem* item)
{
    m_drawItem = epSupport::WeakReference<DrawItem>(item);
}

void Intersection::handler(IntersectionHandler* handler)
{
    m_handler = epSupport::WeakReference<IntersectionHandler>(handler);
}

// Null also when the leaf's entity is not an IDrawable, since the cast then fails.
IDrawable* Intersection::drawable() const
{
    const DrawItem* item = drawItem();
    if (!item || !item->leaf())
        return nullptr;
    return dynamic_cast<IDrawable*>(item->leaf()->getEntityPtr());
}

// ---- hit test ------------------------------------------------------------------

IntersectionTest::IntersectionTest()
{
    // enabled() reads the top of the stack without a check, so there must be an entry from the
    // start.
    m_enable.push_back(true);
}

IntersectionTest::IntersectionTest(const IntersectionTest& other)
    : m_results(other.m_results),
      m_world(other.m_world),
      m_withHandler(nullptr),
      m_eventPosition(other.m_eventPosition),
      m_enable(other.m_enable)
{
}

IntersectionTest& IntersectionTest::operator=(const IntersectionTest& other)
{
    m_results = other.m_results;
    m_world = other.m_world;
    // The other test's record points into its own list.
    m_withHandler = nullptr;
    m_eventPosition = other.m_eventPosition;
    m_enable = other.m_enable;
    return *this;
}

IntersectionTest::~IntersectionTest() = default;

void IntersectionTest::pushEnable(bool on)
{
    debugRefresh().print(on ? "IntersectionTest::pushEnable(true)\n" : "IntersectionTest::pushEnable(false)\n");
    m_enable.push_back(on);
}

// A surplus pop leaves the bottom entry alone, so enabled() still has something to read.
void IntersectionTest::popEnable()
{
    if (m_enable.size() > 1)
        m_enable.pop_back();
    debugRefresh().print(enabled() ? "IntersectionTest::popEnable() -> true\n"
                                   : "IntersectionTest::popEnable() -> false\n");
}

void IntersectionTest::resetEnable()
{
    if (m_enable.size() > 1)
        debugRefresh().print("IntersectionTest::resetEnable() -> stack size %d\n", static_cast<int>(m_enable.size()));
    m_enable.clear();
    m_enable.push_back(true);
}

// Removes dead hits only up to the first live one; later ones stay until they reach the front. The
// pointer refers into the list and lasts until that hit is erased or the list cleared.
Intersection* IntersectionTest::nearestResult()
{
    while (!m_results.empty() && !m_results.begin()->drawItem())
        m_results.pop_front();
    return m_results.empty() ? nullptr : &*m_results.begin();
}

// Purges the whole list, unlike nearestResult(), and returns the member itself, not a copy.
kr::list<Intersection>& IntersectionTest::resultsNearToFar()
{
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (!it->drawItem())
            it = m_results.erase(it);
        else
            ++it;
    }
    return m_results;
}

void IntersectionTest::event(CallInfo& call, krUI::Event& event)
{
    call.setIntersectionTest(this);
    call.setWorld(m_world);
    // An event without a position, such as a key press, is tested at the last known position.
    if (const auto* position = dynamic_cast<const krUI::PositionEvent*>(&event))
        m_eventPosition = position->getLocalXY();
    m_withHandler = nullptr;
    // Cleared even while disabled, so hits of an earlier event are not taken for this one's.
    clearResults();
    if (enabled()) {
        intersect(call, m_eventPosition);
        alphaTest();
    }
}

namespace {

// Whether the hit lies on a fully transparent texel of the item's image.
bool onTransparentTexel(const Intersection& hit, const DrawItem& item)
{
    const krImage::Image* image = item.image();
    if (!image || image->pixelTypeId() != krImage::PixelByte4)
        return false;
    const auto& rgba = static_cast<const krImage::TypedImage<krImage::Byte4>&>(*image);
    if (!rgba.pixels() || rgba.xSize() <= 0 || rgba.ySize() <= 0)
        return false;
    krLinear::Point2 uv;
    hit.meshUV(uv);
    // Brings a coordinate of exactly 1 back inside the image: with 4 columns, u = 1 would give
    // column 4, but just under 4 truncates to 3.
    const float k = 1.0f - krLinear::epsilonTolFlt;
    const float u = static_cast<float>(uv[0]);
    const float v = static_cast<float>(uv[1]);
    // Coordinates come from the host's test: outside [0, 1] (or NaN) names
    // no texel, and the hit is kept.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    const float fx = static_cast<float>(rgba.xSize()) * (u * k);
    const float fy = static_cast<float>(rgba.ySize()) * (v * k);
    const int column = static_cast<int>(fx);
    const int row = static_cast<int>(fy);
    if (column < 0 || column >= rgba.xSize() || row < 0 || row >= rgba.ySize())
        return false;
    // The index is widened before multiplying so a large image cannot overflow int. In a 4 by 8
    // image, uv (0.5, 0.25) falls just under column 2 and row 2, giving texel 1 * 4 + 1 = 5. Only
    // alpha 0 counts as transparent; alpha 1 still takes the hit.
    return rgba.pixels()[static_cast<int64_t>(row) * rgba.xSize() + column].a == 0;
}

}  // namespace

void IntersectionTest::alphaTest()
{
    m_withHandler = nullptr;
    for (auto it = m_results.begin(); it != m_results.end();) {
        const DrawItem* item = it->drawItem();
        // A hit whose item has died is kept here; the result accessors remove it.
        bool drop = item && !item->visible();
        if (!drop && item && it->primitive() == Intersection::eMeshFace)
            drop = onTransparentTexel(*it, *item);
        if (drop)
            it = m_results.erase(it);
        else
            ++it;
    }
}

// ---- dispatch ------------------------------------------------------------------

IntersectionDispatch::IntersectionDispatch() = default;
IntersectionDispatch::~IntersectionDispatch() = default;

bool IntersectionDispatch::event(CallInfo& call, krUI::Event& event)
{
    IntersectionTest* test = call.intersectionTest();
    if (!test || !test->enabled())
        return false;
    // Recorded before the m_enabled check, so the call knows its dispatch even when delivery is
    // switched off.
    call.setIntersectionDispatch(this);
    if (!m_enabled)
        return false;
    return dispatchEvent(call, event);
}

bool IntersectionDispatch::dispatchEvent(CallInfo& call, krUI::Event& event)
{
    // While a handler has focus it alone gets the event, and its answer is final even when false.
    // If it has died, the weak reference is null and delivery falls back to the hits.
    if (IntersectionHandler* focused = m_focus.get())
        return focused->dispatch(call, event);
    // A handler may go while an earlier one handles the event: copy first.
    kr::list<Intersection> hits = call.intersectionTest()->resultsNearToFar();
    // The copy holds weak references too, so a handler destroyed by an earlier one shows up as
    // null and is skipped.
    for (const Intersection& hit : hits) {
        IntersectionHandler* handler = hit.handler();
        if (!handler || handler->isRoutedThroughRoot())
            continue;
        if (handler->dispatch(call, event))
            return true;
    }
    return false;
}

void IntersectionDispatch::focus(IntersectionHandler* handler)
{
    IntersectionHandler* old = m_focus.get();
    if (old == handler)
        return;
    // focusLost goes out while focus() still returns the old handler, focusGained once it returns
    // the new one. A handler that has already died gets no focusLost.
    if (old)
        focusLost.emit(old);
    m_focus = epSupport::WeakReference<IntersectionHandler>(handler);
    if (handler)
        focusGained.emit(handler);
}

}  // namespace epCommonModel
