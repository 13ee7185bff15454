// Room for the dialogs a person opens beside a page, under a limit on the
// address space: a file dialog's picture (shared with the window system),
// its folder reader's thread and its own heap come after a large page
// took what the limit leaves. The room is held back as a reserved mapping
// from the start, so that pages and everything else grow around it, and
// given to the process while a dialog is up.
#pragma once

#include <cstdint>

class QWidget;

namespace krHost {

// Reserves the room when the address space is limited and what the limit
// leaves beyond the program's start (spare) holds it; a process without a
// limit holds none.
void holdDialogRoom(uint64_t spare);

// Whether the address space, beside the room held for dialogs, leaves a
// window made for a page the memory to draw itself.
bool windowHasRoom(const QWidget* window);
// Whether it leaves a page's window, yet to be made, the memory to make its
// panels and show itself: the toolkit does not survive an allocation that
// fails inside it.
bool windowPartsHaveRoom();

// Address space held back, under a limit, for a later step of the start
// that must not find it taken: the window system's own start beside the
// kernel's, the first window's first frame beside a page read from the
// command line. Nothing is held without a limit.
class HeldRoom {
public:
    HeldRoom() = default;
    ~HeldRoom() { release(); }
    HeldRoom(const HeldRoom&) = delete;
    HeldRoom& operator=(const HeldRoom&) = delete;

    // False where the limit leaves less than that much.
    bool hold(uint64_t bytes);
    void release();

private:
    void* m_at = nullptr;
    uint64_t m_size = 0;
};

// What the first window's first frame takes: its picture and the copy the
// window system shares, as large as the primary screen, with a margin.
uint64_t firstFrameBytes();

// The held room lent for as long as it lives (nested ones share it), and
// whether a dialog over that window can be drawn now.
class DialogRoom {
public:
    explicit DialogRoom(const QWidget* over);
    ~DialogRoom();
    DialogRoom(const DialogRoom&) = delete;
    DialogRoom& operator=(const DialogRoom&) = delete;

    // Whether the address space has room for a dialog as large as the
    // screen it comes on (a small message box needs less).
    bool enough(bool small = false) const;

private:
    uint64_t m_need = 0;
};

} // namespace krHost
