/*
 * Stores stroke points first in, first out, and fans points out to child strokes. A simple stroke
 * keeps taken points in front of a head index, so taking one shifts nothing; a later add drops
 * them in bulk. A compound stroke has generatePoints turn a point into a list and hands that list
 * out by position. A nonzero result from a child ends the walk at once and is returned, so the
 * children after it are not reached.
 */
#include "RasterEngine/BrushEngine/Stroke.h"

XYStream::~XYStream() = default;

int XYStream::next(ilXYobj&) { return 0; }

Stroke::~Stroke() = default;

SimpleStroke::SimpleStroke(const SimpleStroke& other) : Stroke(other), m_points(other.peek_points()) {}

SimpleStroke& SimpleStroke::operator=(const SimpleStroke& other)
{
    if (this != &other) {
        m_points = other.peek_points();
        m_head = 0;
    }
    return *this;
}

SimpleStroke::~SimpleStroke() = default;

int SimpleStroke::add_point(float x, float y, float radius, float opacity, float squish, float angle)
{
    // Taken points are dropped once they are half the queue.
    if (m_head > 0 && m_head * 2 >= m_points.size()) {
        // With 6 stored and 3 taken, 3 * 2 >= 6 holds and the 3 live points move to the front. An
        // erase never moves more points than it drops.
        m_points.erase(m_points.begin(), m_points.begin() + m_head);
        m_head = 0;
    }
    m_points.push_back(StrokePoint(x, y, radius, opacity, squish, angle));
    return 0;
}

bool SimpleStroke::first_point(StrokePoint& p, bool remove)
{
    if (m_head >= m_points.size())
        return false;
    p = m_points[m_head];
    if (remove && ++m_head == m_points.size()) {
        m_points.clear();
        m_head = 0;
    }
    return true;
}

kr::vector<StrokePoint> SimpleStroke::peek_points() const
{
    kr::vector<StrokePoint> out;
    for (int i = m_head; i < m_points.size(); ++i)
        out.push_back(m_points[i]);
    return out;
}

CompoundStroke::~CompoundStroke() { deleteChildren(); }

void CompoundStroke::deleteChildren()
{
    for (Stroke* s : m_strokes)
        delete s;
    m_strokes.clear();
}

void CompoundStroke::set_strokes(kr::list<Stroke*>& strokes)
{
    if (&strokes == &m_strokes)
        return;
    // A child handed over again is kept, not deleted.
    for (Stroke*& s : m_strokes)
        for (Stroke* t : strokes)
            if (s == t)
                s = nullptr;
    deleteChildren();
    m_strokes = strokes;
}

int CompoundStroke::add_point(float x, float y, float radius, float opacity, float squish, float angle)
{
    const kr::vector<StrokePoint> points = generatePoints(StrokePoint(x, y, radius, opacity, squish, angle));
    int i = 0;
    for (Stroke* s : m_strokes) {
        if (i >= points.size())
            break;
        // The index advances before the null test, so a null child still uses up its point and
        // later children keep theirs.
        const StrokePoint& p = points[i++];
        if (!s)
            continue;
        if (const int r = s->add_point(p.x, p.y, p.radius, p.opacity, p.squish, p.angle))
            return r;
    }
    return 0;
}

int CompoundStroke::update()
{
    for (Stroke* s : m_strokes)
        if (s)
            if (const int r = s->update())
                return r;
    return 0;
}
