#include "DialogRoom.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Base/OS/SysInfo.h"

namespace krHost {

namespace {

// Enough for a dialog as large as a 1920 x 1200 screen (its picture twice
// over: the window's and the copy the window system shares) with its
// thread's stack and its heap; a file dialog on a 1280 x 800 screen takes
// some 13 MB.
constexpr uint64_t kDialogRoomBytes = uint64_t(32) << 20;
// What a page's window takes to make its panels, beside its pictures.
constexpr uint64_t kWindowPartsBytes = uint64_t(32) << 20;
// What a dialog takes beside its pictures: the folder reader's stack, its
// model and widgets.
constexpr uint64_t kDialogOwnBytes = uint64_t(8) << 20;

void* g_room = nullptr;
uint64_t g_size = 0;
// Whether the start held the room: only then is it taken back.
bool g_held = false;
int g_lent = 0;

bool addressSpaceLimited()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void takeRoom()
{
    if (g_room || !g_held || !addressSpaceLimited())
        return;
    // Reserved, never touched: it holds address space, not memory. What
    // a dialog left behind (its folder reader's thread ends a moment after
    // it) may keep part of it: as much as is free is held again then.
    constexpr uint64_t kStep = uint64_t(4) << 20;
    for (uint64_t size = kDialogRoomBytes; size >= kStep && !g_room; size -= kStep) {
        void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            g_room = p;
            g_size = size;
        }
    }
}

void giveRoom()
{
    if (!g_room)
        return;
    ::munmap(g_room, g_size);
    g_room = nullptr;
    g_size = 0;
}

uint64_t freeBytes()
{
    return krOS::sysInfo().availVirtualMemory() << 10;
}

// A window's picture as large as the screen it comes on.
uint64_t screenPictureBytes(const QWidget* over)
{
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    return uint64_t(size.width()) * uint64_t(size.height()) * 4;
}

} // namespace

bool windowHasRoom(const QWidget* window)
{
    // Its picture, the copy the window system shares, and a margin for
    // what its first frame makes.
    return !addressSpaceLimited() || freeBytes() >= screenPictureBytes(window) * 2 + kDialogOwnBytes / 2;
}

bool windowPartsHaveRoom()
{
    // The panels' widgets, their styles and pictures take some 20 MB;
    // then the window's picture.
    return !addressSpaceLimited() || freeBytes() >= kWindowPartsBytes + screenPictureBytes(nullptr) * 2;
}

bool HeldRoom::hold(uint64_t bytes)
{
    release();
    if (!addressSpaceLimited())
        return true;
    void* p = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    m_at = p;
    m_size = bytes;
    return true;
}

void HeldRoom::release()
{
    if (!m_at)
        return;
    ::munmap(m_at, static_cast<size_t>(m_size));
    m_at = nullptr;
    m_size = 0;
}

uint64_t firstFrameBytes()
{
    return screenPictureBytes(nullptr) * 2 + kDialogOwnBytes;
}

void holdDialogRoom(uint64_t spare)
{
    g_held = spare >= kDialogRoomBytes;
    takeRoom();
}

DialogRoom::DialogRoom(const QWidget* over)
{
    if (g_lent++ == 0)
        giveRoom();
    m_need = screenPictureBytes(over) * 2 + kDialogOwnBytes;
}

DialogRoom::~DialogRoom()
{
    // Taken back once the last dialog is gone; where something took the
    // room meanwhile, the next dialog is measured as it comes.
    if (--g_lent == 0)
        takeRoom();
}

bool DialogRoom::enough(bool small) const
{
    if (!addressSpaceLimited())
        return true;
    return freeBytes() >= (small ? kDialogOwnBytes / 4 : m_need);
}

} // namespace krHost
