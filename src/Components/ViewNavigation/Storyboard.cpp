// The storyboard of a host without recorded stories: hidden and idle.
#include "ViewNavigation/Storyboard.h"

namespace Orbwell {

StoryboardObserver::~StoryboardObserver() = default;

Storyboard::~Storyboard() = default;

bool Storyboard::Create()
{
    return true;
}

bool Storyboard::Destroy()
{
    return true;
}

void Storyboard::Draw() {}

bool Storyboard::OnMouseMove(int, int)
{
    return false;
}

bool Storyboard::OnLeftMouseDown(int, int)
{
    return false;
}

bool Storyboard::OnLeftMouseUp(int, int)
{
    return false;
}

bool Storyboard::OnKeyDown(KeyID)
{
    return false;
}

bool Storyboard::OnKeyUp(KeyID)
{
    return false;
}

bool Storyboard::OpenMenu()
{
    return false;
}

void Storyboard::SetPosition(int x, int y)
{
    positionX = x + 15;
    positionY = y + 15;
}

void Storyboard::SetViewportSize(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
}

bool Storyboard::AddObserver(StoryboardObserver* observer)
{
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Storyboard::RemoveObserver(StoryboardObserver* observer)
{
    observers.erase(observer);
}

void Storyboard::WalkRecorded(WalkRecorder*) {}

void Storyboard::CancelRecordWalk() {}

} // namespace Orbwell
