#include "KtEd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct Viewport {
    KtGePoint3d origin;
    KtGeVector3d xStep{1, 0, 0}, yStep{0, -1, 0};
};

struct EditorState {
    std::map<std::string, resbuf> vars;
    std::map<std::string, std::string> strings;
    KtGeMatrix3d ucs;
    std::map<int, Viewport> viewports{{1, Viewport{}}};
    std::string commandLine;
    std::vector<KtPostedMessage> posted;
    bool failPosting = false;
};

EditorState& state()
{
    static EditorState s;
    return s;
}

int g_mainWindow;  // its address is the main window's handle

KtRxClass* entityClass(const char* name, KtRxClass::Creator creator)
{
    KtRxClass* c = ktrxLookupClass("ClassDictionary", name);
    if (!c)
        c = newKtRxClass(name, "KtDbEntity", 0, 0, 0, creator, "", "");
    return c;
}

}  // namespace

resbuf* ktutNewRb(int type)
{
    auto* rb = new resbuf;
    rb->restype = static_cast<short>(type);
    return rb;
}

int ktutRelRb(resbuf* rb)
{
    while (rb) {
        resbuf* next = rb->rbnext;
        if (rb->restype == RTSTR || ktutIsTextType(rb->restype))
            std::free(rb->resval.rstring);
        delete rb;
        rb = next;
    }
    return RTNORM;
}

int ktedGetVar(const char* name, resbuf* rb)
{
    if (!name || !rb)
        return RTERROR;
    auto& s = state();
    auto it = s.vars.find(name);
    if (it == s.vars.end())
        return RTERROR;
    *rb = it->second;
    rb->rbnext = nullptr;
    if (rb->restype == RTSTR)
        rb->resval.rstring = strdup(s.strings[name].c_str());
    return RTNORM;
}

int ktedSetVar(const char* name, const resbuf* rb)
{
    if (!name || !rb)
        return RTERROR;
    auto& s = state();
    resbuf copy = *rb;
    copy.rbnext = nullptr;
    if (rb->restype == RTSTR) {
        s.strings[name] = rb->resval.rstring ? rb->resval.rstring : "";
        copy.resval.rstring = nullptr;
    }
    s.vars[name] = copy;
    return RTNORM;
}

void ktedTestClearVars()
{
    state().vars.clear();
    state().strings.clear();
}

bool ktedGetCurrentUCS(KtGeMatrix3d& ucs)
{
    ucs = state().ucs;
    return true;
}

bool ktedSetCurrentUCS(const KtGeMatrix3d& ucs)
{
    state().ucs = ucs;
    return true;
}

bool ktedCoordFromPixelToWorld(int viewport, int px, int py, double world[3])
{
    auto& vps = state().viewports;
    auto it = vps.find(viewport);
    if (it == vps.end() || !world)
        return false;
    KtGePoint3d p = it->second.origin + it->second.xStep * px + it->second.yStep * py;
    world[0] = p.x;
    world[1] = p.y;
    world[2] = p.z;
    return true;
}

void ktedTestSetViewport(int viewport, const KtGePoint3d& origin, const KtGeVector3d& xStep, const KtGeVector3d& yStep)
{
    state().viewports[viewport] = Viewport{origin, xStep, yStep};
}

int ktutPrintf(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0)
        state().commandLine += buf;
    return RTNORM;
}

std::string ktedTestTakeCommandLine()
{
    std::string s;
    s.swap(state().commandLine);
    return s;
}

KtApDocument* KtApDocManager::document(const KtDbDatabase* db) const
{
    for (KtApDocument* d : m_docs)
        if (d->m_db == db)
            return d;
    return nullptr;
}

Ostd::ErrorStatus KtApDocManager::lockDocument(KtApDocument* doc, LockMode, const char*, const char*, bool)
{
    if (!doc || std::find(m_docs.begin(), m_docs.end(), doc) == m_docs.end())
        return Ostd::eInvalidInput;
    ++doc->m_locks;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtApDocManager::unlockDocument(KtApDocument* doc)
{
    if (!doc || doc->m_locks <= 0)
        return Ostd::eNotApplicable;
    --doc->m_locks;
    return Ostd::eOk;
}

KtApDocument* KtApDocManager::testOpenDocument(KtDbDatabase* db)
{
    if (KtApDocument* d = document(db))
        return d;
    auto* d = new KtApDocument;
    d->m_db = db;
    m_docs.push_back(d);
    return d;
}

void KtApDocManager::testCloseDocument(KtDbDatabase* db)
{
    for (auto it = m_docs.begin(); it != m_docs.end(); ++it)
        if ((*it)->m_db == db) {
            delete *it;
            m_docs.erase(it);
            return;
        }
}

KtApDocManager* ktDocManagerPtr()
{
    static KtApDocManager m;
    return &m;
}

KtHWnd kdsw_ostdMainWnd() { return &g_mainWindow; }

bool ktPostMessage(KtHWnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto& s = state();
    if (wnd != &g_mainWindow || s.failPosting)
        return false;
    s.posted.push_back({message, wparam, lparam});
    return true;
}

std::vector<KtPostedMessage> ktedTestTakePostedMessages()
{
    std::vector<KtPostedMessage> out;
    out.swap(state().posted);
    return out;
}

void ktedTestFailPosting(bool fail) { state().failPosting = fail; }

KtRxClass* KtDbHatch::desc()
{
    return entityClass("KtDbHatch", []() -> KtRxObject* { return new KtDbHatch; });
}
KtRxClass* KtDbHatch::isA() const { return desc(); }

void KtDbHatch::setPattern(HatchPatternType t, const char* name)
{
    patternType = t;
    patternName = name ? name : "";
}

void KtDbHatch::appendLoop(int, const std::vector<KtGePoint2d>& vertices, const std::vector<double>&)
{
    loops.push_back(vertices);
}

Ostd::ErrorStatus KtDbHatch::evaluateHatch()
{
    evaluated = !loops.empty();
    return evaluated ? Ostd::eOk : Ostd::eInvalidInput;
}

bool KtGiViewportGeometry::pushModelTransform(const KtGeMatrix3d& m)
{
    m_stack.push_back(m_stack.empty() ? m : m_stack.back() * m);
    return true;
}

bool KtGiViewportGeometry::popModelTransform()
{
    if (m_stack.empty())
        return false;
    m_stack.pop_back();
    return true;
}

bool KtGiViewportGeometry::draw(const KtDbEntity* e)
{
    if (!e)
        return false;
    KtGiDrawn d;
    d.color = e->color();
    d.linetype = e->linetype();
    d.lineWeight = e->lineWeight();
    if (!m_stack.empty())
        d.transform = m_stack.back();
    if (e->isA() == KtDbPolyline::desc()) {
        d.kind = "polyline";
        for (auto& v : static_cast<const KtDbPolyline*>(e)->vertices)
            d.points.push_back(v.point);
    } else if (e->isA() == KtDbHatch::desc()) {
        auto* h = static_cast<const KtDbHatch*>(e);
        d.kind = "hatch";
        d.pattern = h->patternName;
        d.evaluated = h->evaluated;
        for (auto& loop : h->loops)
            d.points.insert(d.points.end(), loop.begin(), loop.end());
    } else {
        d.kind = e->isA()->name();
    }
    drawn.push_back(std::move(d));
    return true;
}

KtGiWorldDraw::~KtGiWorldDraw() = default;

extern "C" int ktedTestTakePostedMessage(uint32_t* message, uintptr_t* wparam, intptr_t* lparam)
{
    auto& q = state().posted;
    if (q.empty())
        return 0;
    KtPostedMessage m = q.front();
    q.erase(q.begin());
    if (message)
        *message = m.message;
    if (wparam)
        *wparam = m.wparam;
    if (lparam)
        *lparam = m.lparam;
    return 1;
}
