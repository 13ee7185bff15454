// Packet writer and reader of kernel objects.
#include "NurbsKernel/Classes/nuxInternal.h"
#include "NurbsKernel/Classes/nuxPackets.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCheck.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace krNUX {

namespace {

using detail::ring;

// Compact classes lie beyond the mask: no field accepts them.
constexpr unsigned bit(int id) { return id >= 0 && id < 32 ? 1u << id : 0u; }
// A link is accepted when its class set contains the bit of the object's recorded class, so a set
// is an or of bits: an edge's curve may be a spline or a curve, but not a surface.
constexpr unsigned kCurveClasses = bit(NUX_SPLINE_ID) | bit(NUX_CURVE_ID);
constexpr unsigned kSharedClasses = bit(NUX_SPLINE_ID) | bit(NUX_CURVE_ID) | bit(NUX_SURFACE_ID) |
                                    bit(NUX_TEDGE_ID) | bit(NUX_BOUNDARY_ID) | bit(NUX_FACE_ID) |
                                    bit(NUX_SHELL_ID);

// A spline's node0 has m - 1 nodes before it, which carry knots but no pole in the packet, so knot
// loops start at the node found here and pole loops at node0. Null gives null; the prev chain has
// to end in null.
NUX_CNODE* head_of(NUX_CNODE* n)
{
    while (n && n->prev)
        n = n->prev;
    return n;
}

// As with a spline, knots are counted from this corner and poles from node0. The walk goes back
// along u first, then along v.
NUX_SNODE* corner_of(NUX_SNODE* n)
{
    while (n && n->uprev)
        n = n->uprev;
    while (n && n->vprev)
        n = n->vprev;
    return n;
}

// Counting stops one past the limit, so a list that is too long, or closed into a loop, still ends
// with a number that cannot equal the expected one: with limit 8 a loop gives 9.
int count_cnodes(NUX_CNODE* head, int limit)
{
    int k = 0;
    for (NUX_CNODE* n = head; n && k <= limit; n = n->next)
        ++k;
    return k;
}

double clean(double v) { return std::isnan(v) ? 1.0 : v; }
double cleanCompact(double v) { return std::isfinite(v) ? v : 1.0; }

// Values a packet may ask the reader to build: a file value takes at least
// one byte, so a packet cannot ask for much more than its own length.
bool within_packet(ioReadContext& r, int64_t values)
{
    // A packet of 1000 bytes allows 4 * 1000 + 256 = 4256 values; with no current buffer the
    // allowance is 256.
    const ioPacketFileBuffer* b = r.currentBuffer();
    const int64_t bytes = b ? b->getPacketBytes() : 0;
    return values >= 0 && values <= 4 * bytes + 256;
}

// Both ends belong to the range: in(rat, -1, 1) takes -1, 0 and 1.
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The knot repair of a line of knot pointers (a spline's nodes, or the
// columns or rows of a surface): neighbours within 1e-9 share one value
// while the run stays within the degree and the domain end keeps its own;
// what would overflow is spread by 2e-9, 3e-9, ... above its predecessor.
// Doubles that lose their last user are freed.
void repair_line(std::vector<double*>& p, int degree, int endIndex)
{
    // Example with degree 2, end index 3 and knots 0, 0, 0, 1: the second slot joins the first,
    // the third would make a run of three and keeps its own double, and the second pass moves it
    // to 2e-9.
    const int N = static_cast<int>(p.size());
    int counter = 1;
    bool overflow = false;
    for (int i = 1; i < N; ++i) {
        // A knot that steps back gives a negative difference and counts as near too, so it is
        // merged with its predecessor or lifted above it.
        const double d = *p[static_cast<size_t>(i)] - *p[static_cast<size_t>(i - 1)];
        if (d <= 1e-9) {
            ++counter;
            // The knot that keeps its own double starts a new run, so those after it can join it.
            // The domain end does so even when the run before it is still short.
            if (counter > degree || i == endIndex) {
                overflow = true;
                counter = 1;
            } else if (p[static_cast<size_t>(i)] != p[static_cast<size_t>(i - 1)]) {
                // Both callers give each slot a double of its own, so the one freed here has no
                // other slot. A node may still point at it, which is why the caller has to hand
                // the line's pointers to the nodes after the repair.
                double* own = p[static_cast<size_t>(i)];
                nux_dal_dbl(&own, 1);
                p[static_cast<size_t>(i)] = p[static_cast<size_t>(i - 1)];
            }
        } else {
            counter = 1;
        }
    }
    if (!overflow)
        return;
    double step = 2e-9;
    for (int i = 1; i < N; ++i) {
        double* a = p[static_cast<size_t>(i - 1)];
        double* b = p[static_cast<size_t>(i)];
        // Slots that share a double are one knot: raising it through its first slot moves the
        // whole run, so the inner slots are skipped.
        if (a == b)
            continue;
        // The predecessor may just have been raised, so a knot that had room before can need
        // raising as well.
        if (*b - *a <= 1e-9) {
            *b = *a + step;
            step += 1e-9;
        }
    }
}

} // namespace

// ---- Writer ----

WriteInterface::WriteInterface(ioWriteContext& context)
    : ioClientWriteContext(context), m_write3DTrimCurves(true), m_writeTEdgeTwinReferences(true),
      m_writeFaceListReferences(true), m_writeFaceOwnerReferences(true)
{
}

WriteInterface::~WriteInterface() = default;

// The reader takes the fields by position, so their order and the conditions around them must stay
// in step with readNUXSpline. With signal set, listeners hear of the spline after its packet is
// closed, and only if its poles and knots went out.
void WriteInterface::writeNUXSpline(nux_spline* bs, bool signal)
{
    if (!bs)
        return;
    ioWriteContext& w = writeContext;
    const int n = bs->n, m = bs->m;
    // A spline of n spans and degree m has n + 2m - 1 nodes and, counted from node0, n + m poles:
    // 2 spans of degree 3 give 7 nodes and 5 poles.
    const int nodes = n + 2 * m - 1;
    NUX_CNODE* head = head_of(bs->node0);
    // Poles and knots are written only when the node list agrees with the shape. Otherwise both
    // flags are false and the packet is just its header; the reader then builds zero poles and
    // knots equal to the node index.
    const bool complete = bs->node0 && n >= 1 && m >= 1 && count_cnodes(head, nodes + 1) == nodes;
    // A rational pole carries its weight as one more coordinate, so dimension 3 takes 4 values.
    // The reader derives the same width from rat, which is why rat goes out before the poles.
    const int pd = bs->dim + (bs->rat != 0 ? 1 : 0);
    w.startPacket("kr.nux.spline", bs);
    w.writeInt(bs->ctype);
    w.writeInt(bs->dim);
    w.writeInt(m);
    w.writeInt(n);
    w.writeInt(bs->rat);
    w.writeInt(bs->form);
    // The neighbours are only named here. Writing them is up to the caller that walks the ring,
    // such as writeNUXCurve.
    w.writeReference(bs->next, false);
    w.writeReference(bs->prev, false);
    w.writeBool(complete);
    if (complete) {
        w.startSubPacket();
        NUX_CNODE* c = bs->node0;
        for (int j = 0; j < n + m && c; ++j, c = c->next)
            w.writeDoubleArray(c->Pw, pd);
        w.endSubPacket();
    }
    w.writeBool(complete);
    if (complete) {
        w.startSubPacket();
        NUX_CNODE* last = head;
        // The first and the last knot go out twice, which makes n + 2m + 1 values for n + 2m - 1
        // nodes: 9 for 2 spans of degree 3. The reader drops the two extra ones.
        w.writeDouble(head->t ? *head->t : 0.0);
        for (NUX_CNODE* c = head; c; c = c->next) {
            w.writeDouble(c->t ? *c->t : 0.0);
            last = c;
        }
        w.writeDouble(last->t ? *last->t : 0.0);
        w.endSubPacket();
    }
    w.endPacket();
    if (complete && signal)
        splineWritten.emit(bs);
}

// The splines go out as packets of their own before the curve's packet opens, so bs0 names one
// that is already written.
void WriteInterface::writeNUXCurve(NUX_CURVE* crv)
{
    if (!crv)
        return;
    for (NUX_SPLINE* bs : ring(crv->bs0))
        writeNUXSpline(bs, false);
    ioWriteContext& w = writeContext;
    w.startPacket("kr.nux.curve", crv);
    w.writeInt(crv->dim);
    w.writeInt(crv->nbs);
    w.writeInt(crv->form);
    w.writeReference(crv->bs0, false);
    w.endPacket();
}

void WriteInterface::writeNUXSurface(nux_surface* s, bool signal)
{
    if (!s)
        return;
    ioWriteContext& w = writeContext;
    const int cols = s->nu + 2 * s->mu - 1, rows = s->nv + 2 * s->mv - 1;
    // Only the row and the column through the corner are counted, each to at most one past its
    // expected length, so a closed line ends the count and leaves complete false.
    NUX_SNODE* c = corner_of(s->node0);
    int nc = 0, nr = 0;
    for (NUX_SNODE* x = c; x && nc <= cols; x = x->unext)
        ++nc;
    for (NUX_SNODE* x = c; x && nr <= rows; x = x->vnext)
        ++nr;
    const bool complete = c && s->nu >= 1 && s->nv >= 1 && s->mu >= 1 && s->mv >= 1 && nc == cols && nr == rows;
    // One weight serves both directions: a net that is rational in u, in v or in both gets a
    // single extra coordinate.
    const int pd = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
    w.startPacket("kr.nux.surface", s);
    // The reader takes these twelve as v[0] to v[11], so the order is part of the format.
    const int ints[12] = {s->dim, s->stype, s->mu, s->mv, s->nu, s->nv, s->ratu, s->ratv,
                          s->formu, s->formv, s->poleu, s->polev};
    for (int v : ints)
        w.writeInt(v);
    w.writeBool(complete);
    if (complete) {
        w.startSubPacket();
        // Poles go out row by row from node0 with u running fastest, so pole (i, j) is number j *
        // (nu + mu) + i.
        NUX_SNODE* row = s->node0;
        for (int j = 0; j < s->nv + s->mv && row; ++j, row = row->vnext) {
            NUX_SNODE* x = row;
            for (int i = 0; i < s->nu + s->mu && x; ++i, x = x->unext)
                w.writeDoubleArray(x->Pw, pd);
        }
        w.endSubPacket();
    }
    // Direction 0 writes the u knots along the corner's row, direction 1 the v knots along its
    // column. Each has its own flag and sub packet, and the end knots are doubled as for a spline.
    for (int dir = 0; dir < 2; ++dir) {
        w.writeBool(complete);
        if (!complete)
            continue;
        w.startSubPacket();
        const double* first = dir == 0 ? c->u : c->v;
        w.writeDouble(first ? *first : 0.0);
        double lastv = 0.0;
        for (NUX_SNODE* x = c; x; x = dir == 0 ? x->unext : x->vnext) {
            const double* k = dir == 0 ? x->u : x->v;
            lastv = k ? *k : 0.0;
            w.writeDouble(lastv);
        }
        w.writeDouble(lastv);
        w.endSubPacket();
    }
    w.endPacket();
    if (complete && signal)
        surfaceWritten.emit(s);
}

// An edge's curve fields are untyped and may hold either kind, so the class is asked of the object
// itself. An object of another class writes nothing.
void WriteInterface::writeEdgeCurve(void* crv)
{
    if (nux_id_object(crv) == NUX_CURVE_ID)
        writeNUXCurve(static_cast<NUX_CURVE*>(crv));
    else if (nux_id_object(crv) == NUX_SPLINE_ID)
        writeNUXSpline(static_cast<NUX_SPLINE*>(crv), false);
}

void WriteInterface::writeNUXTEdge(nux_tedge* te)
{
    if (!te)
        return;
    // The curves go out before the edge's own packet opens. With the 3D curves switched off, the
    // reference below is written as null as well, so the edge does not name a curve that was left
    // out.
    if (m_write3DTrimCurves)
        writeEdgeCurve(te->edge);
    writeEdgeCurve(te->pedge);
    ioWriteContext& w = writeContext;
    w.startPacket("kr.nux.tEdge", te);
    w.writeReference(te->next, false);
    w.writeReference(te->prev, false);
    w.writeReference(te->owner, false);
    w.writeReference(m_write3DTrimCurves ? te->edge : nullptr, false);
    w.writeDouble(te->e_tol);
    w.writeInt(te->revedge);
    w.writeInt(te->gcon);
    w.writeReference(te->pedge, false);
    w.writeInt(te->mono);
    w.writeDouble(te->pe_tol);
    w.writeReference(m_writeTEdgeTwinReferences ? te->twin : nullptr, false);
    // A filler that the reader reads and drops; leaving it out here alone would put the two out of
    // step.
    w.writeInt(0);
    w.endPacket();
}

void WriteInterface::writeNUXBoundary(nux_boundary* b)
{
    if (!b)
        return;
    // The edges come first, so te0 names a packet already written. Their owner links point forward
    // to this boundary and are filled once it has been read.
    for (nux_tedge* te : ring(b->te0))
        writeNUXTEdge(te);
    ioWriteContext& w = writeContext;
    w.startPacket("kr.nux.boundary", b);
    w.writeReference(b->next, false);
    w.writeReference(b->prev, false);
    w.writeReference(b->owner, false);
    w.writeInt(b->btype);
    w.writeReference(b->te0, false);
    w.endPacket();
}

void WriteInterface::writeNUXFace(nux_face* f, bool signalSurface, bool withSurface)
{
    if (!f)
        return;
    ioWriteContext& w = writeContext;
    const bool kernelSurface = nux_id_object(f->srf) == NUX_SURFACE_ID;
    // Faces may share a surface: the first one writes it and the later ones only refer to it. If
    // srf is of another class, nothing is written for it and the face stores a null reference.
    if (withSurface && kernelSurface && !w.isReferenceDefined(f->srf))
        writeNUXSurface(static_cast<nux_surface*>(f->srf), signalSurface);
    for (nux_boundary* b : ring(f->ob))
        writeNUXBoundary(b);
    w.startPacket("kr.nux.face", f);
    // Switched-off links are written as null rather than skipped, so the packet has the same
    // fields either way.
    w.writeReference(m_writeFaceListReferences ? f->next : nullptr, false);
    w.writeReference(m_writeFaceListReferences ? f->prev : nullptr, false);
    w.writeReference(m_writeFaceOwnerReferences ? f->owner : nullptr, false);
    w.writeReference((withSurface && kernelSurface) ? f->srf : nullptr, false);
    w.writeInt(f->flipnorm);
    w.writeInt(f->ftype);
    w.writeReference(f->ob, false);
    w.endPacket();
    // This signal goes out for each face written, with or without a surface; the surface's own
    // signal depends on signalSurface and on a complete grid.
    faceWritten.emit(f);
}

void WriteInterface::writeNUXFaceList(nux_face* f, bool signalSurface, bool withSurface)
{
    for (nux_face* x : ring(f))
        writeNUXFace(x, signalSurface, withSurface);
}

void WriteInterface::writeNUXShell(nux_shell* sh)
{
    if (!sh)
        return;
    // The faces' surfaces are written without surfaceWritten, while faceWritten still reports each
    // face. The faces precede the shell because readNUXShell walks their rings as soon as it has
    // the shell.
    writeNUXFaceList(sh->face0, false, true);
    ioWriteContext& w = writeContext;
    w.startPacket("kr.nux.shell", sh);
    w.writeReference(sh->next, false);
    w.writeReference(sh->prev, false);
    w.writeReference(sh->owner, false);
    w.writeInt(sh->outer);
    w.writeReference(sh->face0, false);
    w.endPacket();
}

// Only the packet frame is added here. The content comes from writeCompactSpline, which can be
// used inside another packet just as well.
void WriteInterface::writeNUXCompactSpline(const nuxCompactSpline* s)
{
    if (!s)
        return;
    writeContext.startPacket("kr.nux.compact_spline", s);
    writeCompactSpline(writeContext, *s);
    writeContext.endPacket();
}

void WriteInterface::writeNUXCompactSurface(const nuxCompactSurface* s)
{
    if (!s)
        return;
    writeContext.startPacket("kr.nux.compact_surface", s);
    writeCompactSurface(writeContext, *s);
    writeContext.endPacket();
}

// A spline is written inside the holder's packet, ahead of the reference that names it. An object
// of another class is only named, so the caller has to write it separately.
void writePF(NUXShared* shared, WriteInterface& writer)
{
    if (!shared)
        return;
    ioWriteContext& w = writer.writeContext;
    w.startPacket("kr.nux.shared", shared);
    if (nux_id_object(shared->get()) == NUX_SPLINE_ID)
        writer.writeNUXSpline(static_cast<nux_spline*>(shared->get()), false);
    w.writeReference(shared->get(), false);
    w.endPacket();
}

// Header, poles and knots are three sub packets, present even without a block: the poles are then
// empty and the knots a single 0.0, which is what readCompactSpline reads past for zero spans and
// degree.
void writeCompactSpline(ioWriteContext& w, const nuxCompactSpline& s)
{
    w.startSubPacket();
    w.writeInt(s.numSpans);
    w.writeInt(s.degree);
    w.writeInt(s.form);
    w.writeInt(s.dim);
    w.writeBool(s.rational);
    w.endSubPacket();
    w.startSubPacket();
    if (s.block)
        for (int j = 0; j < s.getNumCVs(); ++j)
            w.writeDoubleArray(s.CV(j), s.dimh);
    w.endSubPacket();
    w.startSubPacket();
    if (s.block) {
        // Knot indices run from -degree to numSpans + degree: 2 spans of degree 3 give -3 to 5,
        // nine knots. All of them are stored data, so unlike the kernel spline's packet nothing is
        // doubled.
        for (int i = -s.degree; i <= s.numSpans + s.degree; ++i)
            w.writeDouble(s.knot(i));
    } else {
        w.writeDouble(0.0);
    }
    w.endSubPacket();
}

// Four sub packets: header, poles, u knots, v knots. The header starts with the dimension and ends
// with the forms, an order that differs from the compact spline's.
void writeCompactSurface(ioWriteContext& w, const nuxCompactSurface& s)
{
    w.startSubPacket();
    w.writeInt(s.dim);
    w.writeInt(s.uDegree);
    w.writeInt(s.vDegree);
    w.writeInt(s.numUSpans);
    w.writeInt(s.numVSpans);
    w.writeBool(s.rational);
    w.writeInt(s.formU);
    w.writeInt(s.formV);
    w.endSubPacket();
    w.startSubPacket();
    // V is the outer loop, so u runs fastest, as in the kernel surface's packet and in the index
    // that readCompactSurface computes.
    if (s.block)
        for (int j = 0; j < s.getNumVCVs(); ++j)
            for (int i = 0; i < s.getNumUCVs(); ++i)
                w.writeDoubleArray(s.CV(i, j), s.dimh);
    w.endSubPacket();
    w.startSubPacket();
    if (s.block)
        for (int i = -s.uDegree; i <= s.numUSpans + s.uDegree; ++i)
            w.writeDouble(s.knotU(i));
    else
        w.writeDouble(0.0);
    w.endSubPacket();
    w.startSubPacket();
    if (s.block)
        for (int j = -s.vDegree; j <= s.numVSpans + s.vDegree; ++j)
            w.writeDouble(s.knotV(j));
    else
        w.writeDouble(0.0);
    w.endSubPacket();
}

// ---- Reader ----

ReadInterface::ReadInterface(ioReadContext& context) : ioClientReadContext(context) {}

ReadInterface::~ReadInterface()
{
    // Fields filled after the last packet of ours are checked all the same;
    // no status can be reported any more.
    for (Pending& p : m_pending) {
        // The field lies in an object this reader made, so it must be looked at before freeUntaken
        // deletes any of them.
        void* v = *p.location;
        if (!v)
            continue;
        auto it = m_made.find(v);
        if (it == m_made.end() || !(p.classes & bit(it->second)))
            *p.location = nullptr;
    }
    // This has to follow the loop above: it walks the links by their declared type, so a link of
    // the wrong kind must be null by now.
    if (m_freeUntaken)
        freeUntaken();
}

// Collects the object and what deleting it would delete, the object first, by working off a list
// of links still to follow. Owner and twin links are not followed. ownedOnce, when given, turns
// false if a part is reached twice or a ring is not properly closed. An object this reader did not
// make gives an empty list.
std::vector<void*> ReadInterface::tree(void* object, bool* ownedOnce) const
{
    std::vector<void*> out, todo{object};
    std::unordered_set<void*> seen;
    bool once = true;
    // The kernel deletes a ring by cutting it before its first member and
    // walking on: a ring that runs back into itself past the first, or whose
    // first member's back link is not its last, is walked into freed memory.
    // Only members this reader made are walked: a value may take its object
    // before the read ends, while a link to a later packet of another kind
    // is still unchecked.
    auto ring = [&](auto* first, int classId) {
        std::unordered_set<void*> inRing;
        auto* last = first;
        auto* x = first;
        for (; x && isMade(x, classId) && inRing.insert(x).second; x = x->next) {
            todo.push_back(x);
            last = x;
        }
        // A member not made here spoils the ring. A closed ring must return to its first member,
        // whose prev is the last; an open one may leave that prev null. So A, B, A passes when A's
        // prev is B, while A, B, C, B does not.
        if (x && !isMade(x, classId))
            once = false;
        else if (first && (x ? x != first || first->prev != last : first->prev && first->prev != last))
            once = false;
    };
    while (!todo.empty()) {
        void* v = todo.back();
        todo.pop_back();
        auto it = v ? m_made.find(v) : m_made.end();
        // Surface and edge curve links are pushed unseen; a null one, or one to an object not in
        // the map, drops out here.
        if (it == m_made.end())
            continue;
        // Reached through two links, it would be deleted twice.
        if (!seen.insert(v).second) {
            once = false;
            continue;
        }
        out.push_back(v);
        switch (it->second) {
        case NUX_SHELL_ID:
            ring(static_cast<NUX_SHELL*>(v)->face0, NUX_FACE_ID);
            break;
        case NUX_FACE_ID:
            todo.push_back(static_cast<NUX_FACE*>(v)->srf);
            ring(static_cast<NUX_FACE*>(v)->ob, NUX_BOUNDARY_ID);
            break;
        case NUX_BOUNDARY_ID:
            ring(static_cast<NUX_BOUNDARY*>(v)->te0, NUX_TEDGE_ID);
            break;
        case NUX_TEDGE_ID:
            todo.push_back(static_cast<NUX_TEDGE*>(v)->edge);
            todo.push_back(static_cast<NUX_TEDGE*>(v)->pedge);
            break;
        case NUX_CURVE_ID:
            ring(static_cast<NUX_CURVE*>(v)->bs0, NUX_SPLINE_ID);
            break;
        // Splines, surfaces and the compact objects lead to no further parts, so they end the
        // walk.
        default:
            break;
        }
    }
    if (ownedOnce)
        *ownedOnce = once;
    return out;
}

// Whether the kernel's delete of a held object, through the links it
// follows besides its tree (its own ring neighbours and owner, the twins of
// its edges), reaches an object another value's delete may have freed
// first. partOf gives the held object whose tree holds an object; one it
// does not list is freed with its links cut or is in this one's tree.
bool ReadInterface::linksStayInside(void* object, const std::unordered_map<void*, void*>& partOf) const
{
    // Gives the held object whose tree contains the target, but only if it is another one than
    // this. A null target, one nobody holds and one in this object's own tree all give null.
    auto other = [&](const void* target) {
        auto it = target ? partOf.find(const_cast<void*>(target)) : partOf.end();
        return it != partOf.end() && it->second != object ? it->second : nullptr;
    };
    // A ring neighbour in another value's keeping must be that value's own
    // object and link back, so that the first delete unhooks the second.
    auto neighbours = [&](auto* x, int classId) {
        const void* n = other(x->next);
        const void* p = other(x->prev);
        if ((n && !isMade(x->next, classId)) || (p && !isMade(x->prev, classId)))
            return false;
        // Comparing n with x->next demands that the neighbour is itself the held object and not a
        // part inside its tree. Two values may thus hold A and B of one ring if A's next is B and
        // B's prev is A.
        return (!n || (n == x->next && x->next->prev == x)) && (!p || (p == x->prev && x->prev->next == x));
    };
    auto it = m_made.find(object);
    if (it == m_made.end())
        return true;
    bool inside = true;
    switch (it->second) {
    case NUX_SPLINE_ID: inside = neighbours(static_cast<NUX_SPLINE*>(object), NUX_SPLINE_ID); break;
    case NUX_TEDGE_ID: {
        auto* x = static_cast<NUX_TEDGE*>(object);
        // An owner in another value's tree is refused outright: there is no mirrored link to test
        // as there is between ring neighbours.
        inside = neighbours(x, NUX_TEDGE_ID) && !other(x->owner);
        break;
    }
    case NUX_BOUNDARY_ID: {
        auto* x = static_cast<NUX_BOUNDARY*>(object);
        inside = neighbours(x, NUX_BOUNDARY_ID) && !other(x->owner);
        break;
    }
    case NUX_FACE_ID: {
        auto* x = static_cast<NUX_FACE*>(object);
        inside = neighbours(x, NUX_FACE_ID) && !other(x->owner);
        break;
    }
    // The shell's owner is not tested, because resolve accepts only a class there that no reading
    // method makes.
    case NUX_SHELL_ID: inside = neighbours(static_cast<NUX_SHELL*>(object), NUX_SHELL_ID); break;
    default: break;
    }
    if (!inside)
        return false;
    // Deleting an edge clears its twin's link back, so an edge whose kept
    // twin does not name it back would be written after it was freed (a
    // loose twin's link is cut).
    const std::vector<void*> own = tree(object);
    const std::unordered_set<void*> mine(own.begin(), own.end());
    // Kept means in this object's own tree or in a held one. A twin within the same tree has to
    // satisfy the same test as one in another value's tree.
    auto kept = [&](void* p) { return p && (mine.count(p) || partOf.count(p)); };
    // A trimming edge's spline standing alone is unhooked from its ring
    // neighbours when deleted: a kept one may have been freed before it.
    auto alone = [&](void* curve) {
        auto m = curve ? m_made.find(curve) : m_made.end();
        if (m == m_made.end() || m->second != NUX_SPLINE_ID)
            return true;
        auto* bs = static_cast<NUX_SPLINE*>(curve);
        // A spline whose next and prev are itself is a ring of one, so unhooking it touches no
        // other object.
        return (bs->next == bs || !kept(bs->next)) && (bs->prev == bs || !kept(bs->prev));
    };
    for (void* v : own) {
        auto m = m_made.find(v);
        if (m == m_made.end() || m->second != NUX_TEDGE_ID)
            continue;
        auto* te = static_cast<NUX_TEDGE*>(v);
        // Twins must name each other: if this edge names T while T names a third edge, the object
        // is refused.
        if (kept(te->twin) && (!isMade(te->twin, NUX_TEDGE_ID) || te->twin->twin != te))
            return false;
        if (!alone(te->edge) || !alone(te->pedge))
            return false;
    }
    return true;
}

// Kernel objects of a damaged file that no value took are freed here, one
// by one with every link to and from them cut first: what they point to may
// be freed before them or be held, and a held object's side links (ring,
// owner, twin) may point at them. Links filled after a value took its
// object may have joined it to another value's object or made its delete
// reach a part twice: the later value gives its object up, until those
// left are apart.
void ReadInterface::freeUntaken()
{
    std::unordered_map<void*, void*> partOf;
    // Releasing one holder changes what the others may reach, so passes repeat until one releases
    // nothing. The loop relies on get() giving null after release(); otherwise it would release
    // the same holder again without end.
    for (bool changed = true; changed;) {
        changed = false;
        partOf.clear();
        // The order in which the values took their objects decides, not the order of the map: of
        // two that reach one part, the earlier keeps its object.
        for (void* root : m_holderOrder) {
            kr::Reference<NUXShared>& h = m_holders[root];
            if (h.isNull() || !h->get())
                continue;
            bool once = true;
            const std::vector<void*> own = tree(root, &once);
            bool apart = once;
            for (void* v : own)
                apart = apart && !partOf.count(v);
            if (!apart) {
                h->release();
                changed = true;
                continue;
            }
            // The parts are claimed only after the whole tree proved to be apart, so an object
            // given up above blocks none of the later ones.
            for (void* v : own)
                partOf[v] = root;
        }
        // The side links can be judged only when partOf lists the trees of all remaining holders.
        // After a release the map is out of date, and the next pass builds it anew.
        for (void* root : m_holderOrder) {
            kr::Reference<NUXShared>& h = m_holders[root];
            if (!h.isNull() && h->get() && !linksStayInside(root, partOf)) {
                h->release();
                changed = true;
            }
        }
    }
    std::unordered_set<void*> kept;
    for (const auto& p : partOf)
        kept.insert(p.first);
    // Objects taken by a holder packet stay with all their parts, but they have no entry in the
    // loop above and are not released by it.
    for (void* p : m_packetHeld)
        for (void* v : tree(p))
            kept.insert(v);
    std::unordered_set<void*> loose;
    for (const auto& m : m_made)
        if (!kept.count(m.first))
            loose.insert(m.first);
    // A held object keeps a link only to what stays.
    auto cut = [&](auto*& link, bool all) {
        if (link && (all || loose.count(link)))
            link = nullptr;
    };
    for (const auto& m : m_made) {
        const bool all = loose.count(m.first) != 0;
        switch (m.second) {
        case NUX_SPLINE_ID: {
            auto* x = static_cast<NUX_SPLINE*>(m.first);
            cut(x->next, all);
            cut(x->prev, all);
            break;
        }
        case NUX_CURVE_ID:
            // Links to parts are cut in loose objects only: a kept object's parts are in its tree,
            // so they are kept with it. The same holds for the curves of an edge and the parts of
            // a boundary, face or shell below.
            if (all) {
                auto* x = static_cast<NUX_CURVE*>(m.first);
                x->bs0 = x->bs = nullptr;
                x->nbs = 0;
            }
            break;
        case NUX_TEDGE_ID: {
            auto* x = static_cast<NUX_TEDGE*>(m.first);
            cut(x->next, all);
            cut(x->prev, all);
            cut(x->owner, all);
            cut(x->twin, all);
            if (all)
                x->edge = x->pedge = nullptr;
            break;
        }
        case NUX_BOUNDARY_ID: {
            auto* x = static_cast<NUX_BOUNDARY*>(m.first);
            cut(x->next, all);
            cut(x->prev, all);
            cut(x->owner, all);
            if (all)
                x->te0 = nullptr;
            break;
        }
        case NUX_FACE_ID: {
            auto* x = static_cast<NUX_FACE*>(m.first);
            cut(x->next, all);
            cut(x->prev, all);
            cut(x->owner, all);
            if (all) {
                x->srf = nullptr;
                x->ob = nullptr;
            }
            break;
        }
        case NUX_SHELL_ID: {
            auto* x = static_cast<NUX_SHELL*>(m.first);
            cut(x->next, all);
            cut(x->prev, all);
            if (all) {
                x->owner = nullptr;
                x->face0 = nullptr;
            }
            break;
        }
        default:
            break;
        }
    }
    for (void* v : loose) {
        // The compact objects were made with new and need delete; the others came from the
        // kernel's own builders and go back through nux_delete.
        const int id = m_made[v];
        if (id == NUX_COMPACT_SPLINE_ID)
            delete static_cast<nuxCompactSpline*>(v);
        else if (id == NUX_COMPACT_SURFACE_ID)
            delete static_cast<nuxCompactSurface*>(v);
        else
            nux_delete(&v);
    }
    // The map would otherwise go on listing freed addresses.
    m_made.clear();
}

// Has to come before definePacketReference and the validate that follows: a link to an object
// missing from this map is cleared as being of the wrong kind.
void ReadInterface::made(void* object, int classId) { m_made[object] = classId; }

bool ReadInterface::isMade(const void* object, int classId) const
{
    auto it = object ? m_made.find(const_cast<void*>(object)) : m_made.end();
    return it != m_made.end() && it->second == classId;
}

// An object that is not in the map gives -1, which no class set contains, since bit() turns a
// negative id into 0.
int ReadInterface::classOf(const void* object) const
{
    auto it = m_made.find(const_cast<void*>(object));
    return it == m_made.end() ? -1 : it->second;
}

// Once off the map the object is no longer freed by this reader. It is also unknown to validate
// from then on, so a link that is filled with it later is cleared.
void ReadInterface::taken(const void* object) { m_made.erase(const_cast<void*>(object)); }

// Asking twice for one object gives the same holder. For a new object the whole tree is claimed,
// so no other value can take one of its parts. A refusal reports bad data and returns a null
// reference, which the caller has to expect.
kr::Reference<NUXShared> ReadInterface::holderOf(void* object)
{
    auto it = m_holders.find(object);
    if (it != m_holders.end())
        return it->second;
    bool once = true;
    const std::vector<void*> own = tree(object, &once);
    for (void* v : own) {
        if (m_heldParts.count(v)) {
            readContext.badData("kr.nux: two values would own one kernel object.\n");
            return kr::Reference<NUXShared>();
        }
    }
    if (!once) {
        readContext.badData("kr.nux: the links of a kernel object reach one of its parts twice.\n");
        return kr::Reference<NUXShared>();
    }
    if (!linksStayInside(object, m_heldParts)) {
        readContext.badData("kr.nux: a kernel object links into another value's object.\n");
        return kr::Reference<NUXShared>();
    }
    // The parts are entered only after all tests have passed, so a refused object leaves nothing
    // behind in the tables.
    for (void* v : own)
        m_heldParts[v] = object;
    m_holderOrder.push_back(object);
    kr::Reference<NUXShared>& holder = m_holders[object];
    holder = kr::Reference<NUXShared>(new NUXShared(object));
    return holder;
}

// Clears a link field and has it filled with the object of the given id, now or when that object
// is defined. Only the field's address is kept, so the field must stay in place until then.
// classes says which kinds validate will let it keep.
void ReadInterface::resolve(int id, void* location, unsigned classes)
{
    *static_cast<void**>(location) = nullptr;
    // Id 0 means no object: the field stays null and there is nothing to check later.
    if (id == 0)
        return;
    readContext.resolveReference(id, location, 0);
    m_pending.push_back(Pending{static_cast<void**>(location), classes});
}

bool ReadInterface::unreachable()
{
    // A packet without a reference of its own defines nothing: what it
    // would build no one could ever reach or free.
    return readContext.getPacketReference() <= 0;
}

// Runs on entry to a reading method, for links filled since the last packet, and again where a
// kernel object has just been defined, because that may fill links waiting for it. A filled link
// is judged once and leaves the list; one still null stays on it.
void ReadInterface::validate()
{
    // The list is packed in place: of the entries open, filled, open, the third moves to the
    // second slot and the length becomes 2. keep cannot pass i, so no entry is overwritten before
    // it has been read.
    size_t keep = 0;
    bool bad = false;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending p = m_pending[i];
        void* v = *p.location;
        if (!v) {
            m_pending[keep++] = p;
            continue;
        }
        auto it = m_made.find(v);
        if (it == m_made.end() || !(p.classes & bit(it->second))) {
            *p.location = nullptr;
            bad = true;
        }
    }
    m_pending.resize(keep);
    // Reported once after the loop, so the links after the first wrong one are checked and cleared
    // too.
    if (bad)
        readContext.badData("kr.nux: a reference names an object of the wrong kind.\n");
}

void ReadInterface::readNUXSpline()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    // Initialisers in one declaration run from left to right, so these reads follow the order in
    // the file. Moved into the arguments of a single call, they would have no fixed order.
    const int ctype = r.readInt(), dim = r.readInt(), m = r.readInt(), n = r.readInt(), rat = r.readInt(),
              form = r.readInt();
    const int nextId = r.readReference(), prevId = r.readReference();
    // The ranges are tested before the counts enter any sum or product, so the sizes below are
    // worked out from bounded values.
    if (!in(dim, 1, NUX_READ_MAX_DIM) || !in(m, 1, NUX_READ_MAX_DEGREE) || !in(n, 1, NUX_READ_MAX_SPANS) ||
        !in(rat, -1, 1) || !in(form, -2, 2)) {
        r.badData("kr.nux.spline: shape %d %d %d %d %d out of range.\n", dim, m, n, rat, form);
        return;
    }
    const int nodes = n + 2 * m - 1, ncv = n + m, pd = dim + (rat != 0 ? 1 : 0);
    int values = 0;
    // The size is checked for overflow and against the packet's length before the vectors are
    // sized, so a short packet that claims huge counts is turned down before any memory is asked
    // for.
    if (!nux_mul_ok(ncv, pd, &values) || !within_packet(r, static_cast<int64_t>(values) + nodes)) {
        r.badData("kr.nux.spline: %d spans of degree %d do not fit the packet.\n", n, m);
        return;
    }
    const bool hasCV = r.readBool();
    std::vector<double> P;
    if (hasCV) {
        P.resize(static_cast<size_t>(values));
        r.startSubPacket();
        for (int j = 0; j < ncv; ++j)
            r.readDoubleArray(P.data() + static_cast<size_t>(j) * static_cast<size_t>(pd), pd);
        r.endSubPacket();
    }
    const bool hasKnots = r.readBool();
    std::vector<double> K;
    if (hasKnots) {
        K.resize(static_cast<size_t>(nodes));
        r.startSubPacket();
        // Drops the doubled first knot; the read after the loop drops the doubled last one.
        r.readDouble();
        for (int i = 0; i < nodes; ++i)
            K[static_cast<size_t>(i)] = clean(r.readDouble());
        r.readDouble();
        r.endSubPacket();
    }
    // Nothing has been built so far, so a packet that ends early can be left here with nothing to
    // free.
    if (!r.good())
        return;
    // Without stored poles there are no weights, so the spline is built non-rational whatever rat
    // says, and the loop below fills dim zeros per pole.
    NUX_SPLINE* bs = nux_bld_bs(dim, nullptr, nullptr, ctype, m, n, hasCV ? rat : 0, form);
    if (!bs) {
        r.badData("kr.nux.spline: the spline cannot be built.\n");
        return;
    }
    const int kpd = hasCV ? pd : dim;
    NUX_CNODE* c = bs->node0;
    for (int j = 0; j < ncv && c; ++j, c = c->next)
        for (int q = 0; q < kpd; ++q)
            c->Pw[q] = hasCV ? clean(P[static_cast<size_t>(j) * static_cast<size_t>(pd) + static_cast<size_t>(q)]) : 0.0;
    std::vector<double*> line;
    // Stays -1 if no node is noden. That matches no slot, so repair_line then treats no knot as
    // the domain end.
    int endIndex = -1;
    int i = 0;
    for (NUX_CNODE* x = head_of(bs->node0); x; x = x->next, ++i) {
        // Each node gets a double of its own because repair_line frees the ones it merges. Without
        // stored knots the values are 0, 1, 2 and so on, spaced too widely for the repair to
        // touch.
        x->t = nux_al_dbl(1);
        *x->t = hasKnots ? K[static_cast<size_t>(i)] : static_cast<double>(i);
        if (x == bs->noden)
            endIndex = i;
        line.push_back(x->t);
    }
    repair_line(line, m, endIndex);
    i = 0;
    // The nodes must be given the repaired line: those that were merged still point at doubles
    // already freed.
    for (NUX_CNODE* x = head_of(bs->node0); x; x = x->next, ++i)
        x->t = line[static_cast<size_t>(i)];
    if (!bs->noden)
        bs->noden = bs->node0;
    // The spline is recorded first, then its links are registered, then it is defined. A ring of
    // one, whose next names this very packet, is thus filled by the definition and passes the
    // check at the end.
    made(bs, NUX_SPLINE_ID);
    resolve(nextId, &bs->next, bit(NUX_SPLINE_ID));
    resolve(prevId, &bs->prev, bit(NUX_SPLINE_ID));
    r.definePacketReference(bs);
    validate();
}

void ReadInterface::readNUXCurve()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    const int dim = r.readInt(), nbs = r.readInt(), form = r.readInt();
    const int bsId = r.readReference();
    if (!r.good())
        return;
    // Zero splines are allowed, unlike zero spans in a spline's packet.
    if (!in(dim, 1, NUX_READ_MAX_DIM) || !in(nbs, 0, NUX_READ_MAX_SPANS) || !in(form, -2, 2)) {
        r.badData("kr.nux.curve: dimension %d, %d splines or form %d out of range.\n", dim, nbs, form);
        return;
    }
    NUX_CURVE* crv = nux_bld_crv(dim);
    made(crv, NUX_CURVE_ID);
    r.definePacketReference(crv);
    crv->nbs = nbs;
    crv->form = form;
    resolve(bsId, &crv->bs0, bit(NUX_SPLINE_ID));
    validate();
}

void ReadInterface::readNUXSurface()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    int v[12];
    for (int& x : v)
        x = r.readInt();
    const int dim = v[0], stype = v[1], mu = v[2], mv = v[3], nu = v[4], nv = v[5], ratu = v[6], ratv = v[7];
    const int formu = v[8], formv = v[9], poleu = v[10], polev = v[11];
    if (!in(dim, 1, NUX_READ_MAX_DIM) || !in(mu, 1, NUX_READ_MAX_DEGREE) || !in(mv, 1, NUX_READ_MAX_DEGREE) ||
        !in(nu, 1, NUX_READ_MAX_SPANS) || !in(nv, 1, NUX_READ_MAX_SPANS) || !in(ratu, -1, 1) || !in(ratv, -1, 1) ||
        !in(formu, -2, 2) || !in(formv, -2, 2) || !in(poleu, 0, 3) || !in(polev, 0, 3)) {
        r.badData("kr.nux.surface: shape out of range.\n");
        return;
    }
    const int cols = nu + 2 * mu - 1, rows = nv + 2 * mv - 1;
    const int ucv = nu + mu, vcv = nv + mv, pd = dim + ((ratu || ratv) ? 1 : 0);
    int grid = 0, points = 0, values = 0;
    // Each product is checked by itself, since factors that are in range can still overflow
    // together: 50000 columns by 50000 rows make 2.5e9, beyond a 32-bit int. The node grid counts
    // towards the limit although only poles are stored, because every node will be built.
    if (!nux_mul_ok(cols, rows, &grid) || !nux_mul_ok(ucv, vcv, &points) || !nux_mul_ok(points, pd, &values) ||
        !within_packet(r, static_cast<int64_t>(grid) + values)) {
        r.badData("kr.nux.surface: a grid of %d x %d spans does not fit the packet.\n", nu, nv);
        return;
    }
    const bool hasNet = r.readBool();
    std::vector<double> P;
    if (hasNet) {
        P.resize(static_cast<size_t>(values));
        r.startSubPacket();
        for (int k = 0; k < points; ++k)
            r.readDoubleArray(P.data() + static_cast<size_t>(k) * static_cast<size_t>(pd), pd);
        r.endSubPacket();
    }
    std::vector<double> K[2];
    bool hasK[2];
    for (int dir = 0; dir < 2; ++dir) {
        hasK[dir] = r.readBool();
        // The two directions are independent: one may lack its knots and get the indices 0, 1, 2
        // while the other has stored ones.
        if (!hasK[dir])
            continue;
        const int count = dir == 0 ? cols : rows;
        K[dir].resize(static_cast<size_t>(count));
        r.startSubPacket();
        r.readDouble();
        for (int k = 0; k < count; ++k)
            K[dir][static_cast<size_t>(k)] = clean(r.readDouble());
        r.readDouble();
        r.endSubPacket();
    }
    if (!r.good())
        return;
    const int ru = hasNet ? ratu : 0, rv = hasNet ? ratv : 0;
    NUX_SURFACE* s = nux_bld_srf(dim, stype, mu, mv, nu, nv, ru, rv, formu, formv);
    if (!s) {
        r.badData("kr.nux.surface: the surface cannot be built.\n");
        return;
    }
    s->poleu = poleu;
    s->polev = polev;
    const int kpd = hasNet ? pd : dim;
    NUX_SNODE* row = s->node0;
    for (int j = 0; j < vcv && row; ++j, row = row->vnext) {
        NUX_SNODE* x = row;
        // The index repeats the writer's order. With 5 poles per row and 4 values each, pole 2 of
        // row 1 is number 7 and starts at value 28.
        for (int i = 0; i < ucv && x; ++i, x = x->unext)
            for (int q = 0; q < kpd; ++q)
                x->Pw[q] = hasNet ? clean(P[(static_cast<size_t>(j) * static_cast<size_t>(ucv) + static_cast<size_t>(i)) *
                                                static_cast<size_t>(pd) +
                                            static_cast<size_t>(q)])
                                  : 0.0;
    }
    NUX_SNODE* corner = corner_of(s->node0);
    for (int dir = 0; dir < 2; ++dir) {
        const bool u = dir == 0;
        // One head per knot: the nodes along the corner's row for u, those along its column for v.
        std::vector<NUX_SNODE*> heads;
        for (NUX_SNODE* x = corner; x; x = u ? x->unext : x->vnext)
            heads.push_back(x);
        std::vector<double*> line;
        for (size_t k = 0; k < heads.size(); ++k) {
            // All nodes of a column share one u double and all nodes of a row one v double, so the
            // repair works on the heads' line alone.
            double* t = nux_al_dbl(1);
            *t = hasK[dir] && k < K[dir].size() ? K[dir][k] : static_cast<double>(k);
            line.push_back(t);
        }
        // The domain end sits degree - 1 + span count places from the head.
        const int endIndex = u ? nu + mu - 1 : nv + mv - 1;
        repair_line(line, u ? mu : mv, endIndex);
        // From each head the walk goes in the other direction and hands its double to the whole
        // line. This waits until the repair is done, so no node receives a double that was freed.
        for (size_t k = 0; k < heads.size(); ++k)
            for (NUX_SNODE* x = heads[k]; x; x = u ? x->vnext : x->unext)
                (u ? x->u : x->v) = line[k];
    }
    made(s, NUX_SURFACE_ID);
    r.definePacketReference(s);
    validate();
}

// Returns false after bad data or a failed read. Except for the empty shape, s is changed only
// after the whole content has been read and checked.
bool readCompactSpline(ioReadContext& r, nuxCompactSpline& s)
{
    r.startSubPacket();
    const int n = r.readInt(), m = r.readInt(), form = r.readInt(), dim = r.readInt();
    const bool rational = r.readBool();
    r.endSubPacket();
    // Only zero spans together with zero degree mean an empty spline. Zero spans with degree 3 go
    // to the range test and are refused.
    const bool empty = n == 0 && m == 0;
    if (!r.good())
        return false;
    if (!empty && (!in(n, 1, NUX_READ_MAX_SPANS) || !in(m, 1, NUX_READ_MAX_DEGREE) ||
                   !in(dim, 1, NUX_READ_MAX_DIM) || !in(form, -2, 2))) {
        r.badData("kr.nux.compact_spline: shape %d %d %d %d out of range.\n", n, m, form, dim);
        return false;
    }
    if (empty) {
        s.initialize(0, 0, 0, 0, false);
        // The empty shape still has its pole and knot sub packets, the second with one value; both
        // are read past to stay in step with the writer.
        r.startSubPacket();
        r.endSubPacket();
        r.startSubPacket();
        r.readDouble();
        r.endSubPacket();
        return r.good();
    }
    const int dimh = dim + (rational ? 1 : 0);
    int values = 0;
    // For 2 spans of degree 3, rational in 3 dimensions, that is 5 poles of 4 values and 9 knots,
    // so 29 values are held against the packet's allowance.
    if (!nux_mul_ok(n + m, dimh, &values) || !within_packet(r, static_cast<int64_t>(values) + n + 2 * m + 1)) {
        r.badData("kr.nux.compact_spline: %d spans do not fit the packet.\n", n);
        return false;
    }
    std::vector<double> P(static_cast<size_t>(values)), K(static_cast<size_t>(n + 2 * m + 1));
    r.startSubPacket();
    for (int j = 0; j < n + m; ++j)
        r.readDoubleArray(P.data() + static_cast<size_t>(j) * static_cast<size_t>(dimh), dimh);
    r.endSubPacket();
    r.startSubPacket();
    for (double& k : K)
        k = cleanCompact(r.readDouble());
    r.endSubPacket();
    if (!r.good())
        return false;
    s.initialize(n, m, form, dim, rational);
    s.form = form;
    for (int j = 0; j < n + m; ++j)
        for (int q = 0; q < dimh; ++q)
            s.CV(j)[q] = cleanCompact(P[static_cast<size_t>(j) * static_cast<size_t>(dimh) + static_cast<size_t>(q)]);
    // The buffer counts from 0 and the knots from -m: with degree 3, K[0] becomes knot(-3) and
    // K[3] knot(0).
    for (int i = 0; i < n + 2 * m + 1; ++i)
        s.knot(i - m) = K[static_cast<size_t>(i)];
    s.modified();
    return true;
}

bool readCompactSurface(ioReadContext& r, nuxCompactSurface& s)
{
    r.startSubPacket();
    const int dim = r.readInt(), mu = r.readInt(), mv = r.readInt(), nu = r.readInt(), nv = r.readInt();
    const bool rational = r.readBool();
    const int fu = r.readInt(), fv = r.readInt();
    r.endSubPacket();
    if (!r.good())
        return false;
    // All four counts must be zero for an empty surface; if only some are, the range test refuses
    // it.
    const bool empty = nu == 0 && nv == 0 && mu == 0 && mv == 0;
    // The weight counts towards the limit of four tested below: dimension 3 with weights passes,
    // dimension 4 with weights makes 5 and is refused.
    const int dimh = dim + (rational ? 1 : 0);
    // The box of a compact surface holds four coordinates.
    if (!empty && (!in(dim, 1, 4) || dimh > 4 || !in(mu, 1, NUX_READ_MAX_DEGREE) || !in(mv, 1, NUX_READ_MAX_DEGREE) ||
                   !in(nu, 1, NUX_READ_MAX_SPANS) || !in(nv, 1, NUX_READ_MAX_SPANS) || !in(fu, -2, 2) ||
                   !in(fv, -2, 2))) {
        r.badData("kr.nux.compact_surface: shape out of range.\n");
        return false;
    }
    if (empty) {
        s.initialize(0, 0, 0, 0, 0, 0, 0, false);
        r.startSubPacket();
        r.endSubPacket();
        // One sub packet for each knot direction, each with the single value written when there is
        // no block.
        for (int k = 0; k < 2; ++k) {
            r.startSubPacket();
            r.readDouble();
            r.endSubPacket();
        }
        return r.good();
    }
    int points = 0, values = 0;
    if (!nux_mul_ok(nu + mu, nv + mv, &points) || !nux_mul_ok(points, dimh, &values) ||
        !within_packet(r, static_cast<int64_t>(values) + (nu + 2 * mu + 1) + (nv + 2 * mv + 1))) {
        r.badData("kr.nux.compact_surface: %d x %d spans do not fit the packet.\n", nu, nv);
        return false;
    }
    std::vector<double> P(static_cast<size_t>(values)), KU(static_cast<size_t>(nu + 2 * mu + 1)),
        KV(static_cast<size_t>(nv + 2 * mv + 1));
    r.startSubPacket();
    for (int k = 0; k < points; ++k)
        r.readDoubleArray(P.data() + static_cast<size_t>(k) * static_cast<size_t>(dimh), dimh);
    r.endSubPacket();
    r.startSubPacket();
    for (double& k : KU)
        k = cleanCompact(r.readDouble());
    r.endSubPacket();
    r.startSubPacket();
    for (double& k : KV)
        k = cleanCompact(r.readDouble());
    r.endSubPacket();
    if (!r.good())
        return false;
    s.initialize(nu, nv, mu, mv, fu, fv, dim, rational);
    for (int j = 0; j < nv + mv; ++j)
        for (int i = 0; i < nu + mu; ++i)
            for (int q = 0; q < dimh; ++q)
                s.CV(i, j)[q] =
                    cleanCompact(P[(static_cast<size_t>(j) * static_cast<size_t>(nu + mu) + static_cast<size_t>(i)) *
                                       static_cast<size_t>(dimh) +
                                   static_cast<size_t>(q)]);
    // As for the spline, the buffers start at the knots of index -mu and -mv.
    for (int i = 0; i < nu + 2 * mu + 1; ++i)
        s.knotU(i - mu) = KU[static_cast<size_t>(i)];
    for (int j = 0; j < nv + 2 * mv + 1; ++j)
        s.knotV(j - mv) = KV[static_cast<size_t>(j)];
    return true;
}

void ReadInterface::readNUXCompactSpline()
{
    validate();
    if (unreachable())
        return;
    auto* s = new nuxCompactSpline();
    // Until made() records it, the object is known only here, so a failed read has to delete it
    // before returning.
    if (!readCompactSpline(readContext, *s)) {
        delete s;
        return;
    }
    // Both calls come before the object is defined, so whatever refers to this packet meets it in
    // its final form.
    s->setReallyRational(1e-8);
    s->toNonRational();
    made(s, NUX_COMPACT_SPLINE_ID);
    readContext.definePacketReference(s);
}

void ReadInterface::readNUXCompactSurface()
{
    validate();
    if (unreachable())
        return;
    auto* s = new nuxCompactSurface();
    if (!readCompactSurface(readContext, *s)) {
        delete s;
        return;
    }
    made(s, NUX_COMPACT_SURFACE_ID);
    readContext.definePacketReference(s);
}

void ReadInterface::readNUXTEdge()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    const int nextId = r.readReference(), prevId = r.readReference(), ownerId = r.readReference();
    const int edgeId = r.readReference();
    const double etol = r.readDouble();
    const int revedge = r.readInt(), gcon = r.readInt();
    const int pedgeId = r.readReference();
    const int mono = r.readInt();
    const double petol = r.readDouble();
    const int twinId = r.readReference();
    // The writer's closing filler; it is read only to consume it.
    r.readInt();
    if (!r.good())
        return;
    // The flags are tested before nux_create, so a refused packet leaves no object behind.
    if (!in(revedge, 0, 1) || !in(gcon, -2, 2) || !in(mono, 0, 1)) {
        r.badData("kr.nux.tEdge: flags %d %d %d out of range.\n", revedge, gcon, mono);
        return;
    }
    auto* te = static_cast<NUX_TEDGE*>(nux_create(NUX_TEDGE_ID));
    te->e_tol = etol;
    te->revedge = revedge;
    te->gcon = gcon;
    te->mono = mono;
    te->pe_tol = petol;
    made(te, NUX_TEDGE_ID);
    // Neighbours, owner and twin may sit in later packets; their fields stay null until those are
    // read, and each is then checked against the class set given here.
    resolve(nextId, &te->next, bit(NUX_TEDGE_ID));
    resolve(prevId, &te->prev, bit(NUX_TEDGE_ID));
    resolve(ownerId, &te->owner, bit(NUX_BOUNDARY_ID));
    resolve(edgeId, &te->edge, kCurveClasses);
    resolve(pedgeId, &te->pedge, kCurveClasses);
    resolve(twinId, &te->twin, bit(NUX_TEDGE_ID));
    r.definePacketReference(te);
    validate();
}

void ReadInterface::readNUXBoundary()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    const int nextId = r.readReference(), prevId = r.readReference(), ownerId = r.readReference();
    const int btype = r.readInt();
    const int teId = r.readReference();
    if (!r.good())
        return;
    if (!in(btype, -1, 1)) {
        r.badData("kr.nux.boundary: type %d out of range.\n", btype);
        return;
    }
    auto* b = static_cast<NUX_BOUNDARY*>(nux_create(NUX_BOUNDARY_ID));
    b->btype = btype;
    made(b, NUX_BOUNDARY_ID);
    resolve(nextId, &b->next, bit(NUX_BOUNDARY_ID));
    resolve(prevId, &b->prev, bit(NUX_BOUNDARY_ID));
    // The writer puts a face after its boundaries, so this link usually waits and is checked by
    // the validate call of a later packet.
    resolve(ownerId, &b->owner, bit(NUX_FACE_ID));
    resolve(teId, &b->te0, bit(NUX_TEDGE_ID));
    r.definePacketReference(b);
    validate();
}

void ReadInterface::readNUXFace()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    const int nextId = r.readReference(), prevId = r.readReference(), ownerId = r.readReference();
    const int srfId = r.readReference();
    const int flipnorm = r.readInt(), ftype = r.readInt();
    const int obId = r.readReference();
    if (!r.good())
        return;
    if (!in(flipnorm, 0, 1)) {
        r.badData("kr.nux.face: normal flag %d out of range.\n", flipnorm);
        return;
    }
    auto* f = static_cast<NUX_FACE*>(nux_create(NUX_FACE_ID));
    f->flipnorm = flipnorm;
    f->ftype = ftype;
    made(f, NUX_FACE_ID);
    resolve(nextId, &f->next, bit(NUX_FACE_ID));
    resolve(prevId, &f->prev, bit(NUX_FACE_ID));
    resolve(ownerId, &f->owner, bit(NUX_SHELL_ID));
    // Only a kernel surface is accepted, in keeping with the writer, which stores null for a
    // surface of another class.
    resolve(srfId, &f->srf, bit(NUX_SURFACE_ID));
    resolve(obId, &f->ob, bit(NUX_BOUNDARY_ID));
    r.definePacketReference(f);
    validate();
}

void ReadInterface::readNUXShell()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    const int nextId = r.readReference(), prevId = r.readReference(), ownerId = r.readReference();
    const int outer = r.readInt();
    const int faceId = r.readReference();
    if (!r.good())
        return;
    if (!in(outer, -1, 1)) {
        r.badData("kr.nux.shell: outer flag %d out of range.\n", outer);
        return;
    }
    auto* sh = static_cast<NUX_SHELL*>(nux_create(NUX_SHELL_ID));
    sh->outer = outer;
    made(sh, NUX_SHELL_ID);
    resolve(nextId, &sh->next, bit(NUX_SHELL_ID));
    resolve(prevId, &sh->prev, bit(NUX_SHELL_ID));
    // Parts are not stored as packets: an owner reference names nothing
    // this reader makes.
    resolve(ownerId, &sh->owner, bit(NUX_PART_ID));
    resolve(faceId, &sh->face0, bit(NUX_FACE_ID));
    r.definePacketReference(sh);
    // The walk below starts from face0, so a link there to an object of the wrong kind must have
    // been cleared first.
    validate();
    // The ring repair follows next links; it may only walk records this
    // reader made, each of the kind its ring holds.
    auto known = [this](const void* p, int classId) {
        auto it = m_made.find(const_cast<void*>(p));
        return it != m_made.end() && it->second == classId;
    };
    // An empty ring counts as known, and a link that is still null ends a ring like an open end.
    // The walk also stops at the first member seen twice, so a ring that never returns to its
    // start cannot keep it going.
    auto ringKnown = [&](auto* first, int classId, auto&& each) {
        std::unordered_set<const void*> seen;
        for (auto* x = first; x && seen.insert(x).second; x = x->next)
            if (!known(x, classId) || !each(x))
                return false;
        return true;
    };
    // Each level is entered only after the member's class is confirmed: ob is read from a known
    // face and te0 from a known boundary.
    const bool walkable = ringKnown(sh->face0, NUX_FACE_ID, [&](NUX_FACE* f) {
        return ringKnown(f->ob, NUX_BOUNDARY_ID,
                         [&](NUX_BOUNDARY* b) { return ringKnown(b->te0, NUX_TEDGE_ID, [](NUX_TEDGE*) { return true; }); });
    });
    if (walkable)
        nuxPtrLoopFix(sh);
    else
        r.badData("kr.nux.shell: its rings hold records this file does not define.\n");
}

void ReadInterface::readNUXShared()
{
    validate();
    if (unreachable())
        return;
    ioReadContext& r = readContext;
    // The holder takes its object in the constructor, so the reference is asked for directly
    // instead of through resolve, and its class is tested here rather than in validate.
    void* obj = r.readReferenceUsage();
    if (obj) {
        auto it = m_made.find(obj);
        if (it == m_made.end() || !(kSharedClasses & bit(it->second))) {
            r.badData("kr.nux.shared: the reference names no kernel object.\n");
            obj = nullptr;
        }
    }
    if (!r.good())
        return;
    auto* holder = new NUXShared(obj);
    // Noted so that freeUntaken leaves the object and its parts to the holder.
    if (obj)
        m_packetHeld.push_back(obj);
    // The holder itself is not recorded with made(), so a kernel link that names this packet is
    // cleared when it is checked.
    r.definePacketReference(holder);
}

// The type names must equal those in the writer's startPacket calls, letter for letter, or the
// packets are not matched to their methods. The holder packet is left out here and added by
// registerPackets.
void registerPacketsTolvane(ReadInterface* reader, ioPacketRegistry& registry)
{
    using T = ByMethod<ReadInterface>;
    registry.supportedType(new T("kr.nux.spline", reader, &ReadInterface::readNUXSpline));
    registry.supportedType(new T("kr.nux.curve", reader, &ReadInterface::readNUXCurve));
    registry.supportedType(new T("kr.nux.surface", reader, &ReadInterface::readNUXSurface));
    registry.supportedType(new T("kr.nux.compact_surface", reader, &ReadInterface::readNUXCompactSurface));
    registry.supportedType(new T("kr.nux.compact_spline", reader, &ReadInterface::readNUXCompactSpline));
    registry.supportedType(new T("kr.nux.tEdge", reader, &ReadInterface::readNUXTEdge));
    registry.supportedType(new T("kr.nux.boundary", reader, &ReadInterface::readNUXBoundary));
    registry.supportedType(new T("kr.nux.face", reader, &ReadInterface::readNUXFace));
    registry.supportedType(new T("kr.nux.shell", reader, &ReadInterface::readNUXShell));
}

void registerPackets(ReadInterface* reader, ioPacketRegistry& registry)
{
    // This already registers the nine kernel and compact types, so a registry needs a call to only
    // one of the two functions.
    registerPacketsTolvane(reader, registry);
    registry.supportedType(
        new ByMethod<ReadInterface>("kr.nux.shared", reader, &ReadInterface::readNUXShared));
}

} // namespace krNUX
