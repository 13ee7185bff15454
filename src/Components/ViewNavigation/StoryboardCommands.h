// Undo commands of the storyboard's structural edits. A command owns the
// sequence or shot that is out of the story while it is in the state that
// removed it.
#pragma once

#include "ViewNavigation/UndoQueue.h"

namespace Orbwell {

class Sequence;
class ShotSpecification;
class Story;
class Storyboard;

// Base of the structural edits. It gives them the storyboard and the shared steps around an edit,
// while a derived class changes the story or sequence itself.
class ORBWELLNAV_API StoryboardUndoCommand : public UndoCommand {
public:
    // A copy would share ownership of a removed item.
    StoryboardUndoCommand(const StoryboardUndoCommand&) = delete;
    StoryboardUndoCommand& operator=(const StoryboardUndoCommand&) = delete;

protected:
    explicit StoryboardUndoCommand(Storyboard* board) : storyboard(board) {}
    void CloseShotEditor(Sequence* sequence);
    void CloseShotEditor(ShotSpecification* shot);
    void OpenShotEditor(ShotSpecification* shot);
    void UpdateStoryboard();

    // Not owned. Do and Undo go through this pointer, so the storyboard has to outlive its
    // commands.
    Storyboard* storyboard;
};

class ORBWELLNAV_API AddSequenceCommand : public StoryboardUndoCommand {
public:
    AddSequenceCommand(Storyboard* board, Story* story, Sequence* sequence);
    ~AddSequenceCommand() override;
    void Do() override;
    void Undo() override;

private:
    Story* story;
    Sequence* sequence;
};

class ORBWELLNAV_API AddShotCommand : public StoryboardUndoCommand {
public:
    AddShotCommand(Storyboard* board, Sequence* sequence, ShotSpecification* shot);
    ~AddShotCommand() override;
    void Do() override;
    void Undo() override;

private:
    Sequence* sequence;
    ShotSpecification* shot;
};

class ORBWELLNAV_API DeleteSequenceCommand : public StoryboardUndoCommand {
public:
    DeleteSequenceCommand(Storyboard* board, Story* story, Sequence* sequence);
    ~DeleteSequenceCommand() override;
    void Do() override;
    void Undo() override;

private:
    Story* story;
    Sequence* sequence;
    // The position before removal. For B in A, B, C it is 1, and inserting at 1 into A, C restores
    // the order, provided later edits have been undone first.
    unsigned int index;
};

class ORBWELLNAV_API DeleteShotCommand : public StoryboardUndoCommand {
public:
    DeleteShotCommand(Storyboard* board, Sequence* sequence, ShotSpecification* shot);
    ~DeleteShotCommand() override;
    void Do() override;
    void Undo() override;

private:
    Sequence* sequence;
    ShotSpecification* shot;
    unsigned int index;
};

// Has no destructor of its own, unlike the add and delete commands: a move leaves the sequence in
// its story, so there is never an item for the command to free.
class ORBWELLNAV_API MoveSequenceCommand : public StoryboardUndoCommand {
public:
    MoveSequenceCommand(Storyboard* board, Story* story, Sequence* sequence, Sequence* before);
    void Do() override;
    void Undo() override;

private:
    Story* story;
    Sequence* sequence;
    Sequence* before;
    // The neighbour that followed the sequence before the move, or null if it was last. Undo moves
    // the sequence in front of it, so it needs no index.
    Sequence* formerNext;
};

class ORBWELLNAV_API MoveShotCommand : public StoryboardUndoCommand {
public:
    MoveShotCommand(Storyboard* board, Sequence* sequence, ShotSpecification* shot, ShotSpecification* before);
    void Do() override;
    void Undo() override;

private:
    Sequence* sequence;
    ShotSpecification* shot;
    ShotSpecification* before;
    // Fixed when the command is built, so the command has to be created before the shot is moved.
    ShotSpecification* formerNext;
};

} // namespace Orbwell
