/*
 * Carries out and reverts the adding, deleting and moving of sequences and shots. When an item
 * leaves, the order is fixed: close the shot editor if it shows the item, take the item out, make
 * the storyboard forget it, then rebuild the layout. The commands remember raw pointers and
 * indexes, so an undo relies on the story being as the command's own Do left it, with later edits
 * undone first.
 */
#include "ViewNavigation/StoryboardCommands.h"

#include "ViewNavigation/Story.h"
#include "ViewNavigation/Storyboard.h"

namespace Orbwell {

void StoryboardUndoCommand::CloseShotEditor(Sequence* sequence)
{
    ShotSpecification* open = storyboard->GetShotInShotEditor();
    // An editor open on a shot of another sequence stays open.
    if (open && sequence && sequence->ContainsShot(open))
        storyboard->CloseShotEditor();
}

void StoryboardUndoCommand::CloseShotEditor(ShotSpecification* shot)
{
    if (shot && storyboard->GetShotInShotEditor() == shot)
        storyboard->CloseShotEditor();
}

void StoryboardUndoCommand::OpenShotEditor(ShotSpecification* shot)
{
    storyboard->EditShot(shot);
}

void StoryboardUndoCommand::UpdateStoryboard()
{
    storyboard->RebuildDisplayElements();
}

AddSequenceCommand::AddSequenceCommand(Storyboard* board, Story* s, Sequence* q)
    : StoryboardUndoCommand(board), story(s), sequence(q)
{
}

AddSequenceCommand::~AddSequenceCommand()
{
    // After an undo no story holds the sequence, so it is freed here. In the done state the story
    // still refers to it, and deleting it would leave a dangling pointer.
    if (IsUndone())
        delete sequence;
}

void AddSequenceCommand::Do()
{
    story->AddSequence(sequence);
    // Expanded again, so that the shot row holds the shot the editor opens on.
    if (sequence->GetShotCount() == 1)
        storyboard->SelectSequence(sequence);
    UpdateStoryboard();
    if (sequence->GetShotCount() == 1)
        OpenShotEditor(sequence->GetFirstShot());
}

void AddSequenceCommand::Undo()
{
    CloseShotEditor(sequence);
    story->RemoveSequence(sequence);
    storyboard->ForgetSequence(sequence);
    UpdateStoryboard();
}

AddShotCommand::AddShotCommand(Storyboard* board, Sequence* q, ShotSpecification* s)
    : StoryboardUndoCommand(board), sequence(q), shot(s)
{
}

AddShotCommand::~AddShotCommand()
{
    if (IsUndone())
        delete shot;
}

void AddShotCommand::Do()
{
    sequence->AddShot(shot);
    UpdateStoryboard();
    // Opened last, once the shot is in its sequence and the layout has been reset.
    OpenShotEditor(shot);
}

void AddShotCommand::Undo()
{
    CloseShotEditor(shot);
    sequence->RemoveShot(shot);
    storyboard->ForgetShot(shot);
    UpdateStoryboard();
}

// The index has to be read here, while the sequence is still in the story; after Do it could no
// longer be found.
DeleteSequenceCommand::DeleteSequenceCommand(Storyboard* board, Story* s, Sequence* q)
    : StoryboardUndoCommand(board), story(s), sequence(q), index(s->GetIndexOfSequence(q))
{
}

DeleteSequenceCommand::~DeleteSequenceCommand()
{
    if (!IsUndone())
        delete sequence;
}

void DeleteSequenceCommand::Do()
{
    CloseShotEditor(sequence);
    story->RemoveSequence(sequence);
    storyboard->ForgetSequence(sequence);
    UpdateStoryboard();
}

void DeleteSequenceCommand::Undo()
{
    story->InsertSequence(index, sequence);
    UpdateStoryboard();
}

DeleteShotCommand::DeleteShotCommand(Storyboard* board, Sequence* q, ShotSpecification* s)
    : StoryboardUndoCommand(board), sequence(q), shot(s), index(q->GetIndexOfShot(s))
{
}

DeleteShotCommand::~DeleteShotCommand()
{
    if (!IsUndone())
        delete shot;
}

void DeleteShotCommand::Do()
{
    CloseShotEditor(shot);
    sequence->RemoveShot(shot);
    storyboard->ForgetShot(shot);
    UpdateStoryboard();
}

void DeleteShotCommand::Undo()
{
    sequence->InsertShot(index, shot);
    UpdateStoryboard();
}

MoveSequenceCommand::MoveSequenceCommand(Storyboard* board, Story* s, Sequence* q, Sequence* b)
    : StoryboardUndoCommand(board), story(s), sequence(q), before(b), formerNext(nullptr)
{
    const unsigned int i = s->GetIndexOfSequence(q);
    // With A, B, C, moving A gives i = 0 and formerNext = B. Moving C gives i = 2, and 3 < 3
    // fails, so formerNext stays null.
    if (s->ContainsSequence(q) && i + 1 < s->GetSequenceCount())
        formerNext = s->GetSequence(i + 1);
}

void MoveSequenceCommand::Do()
{
    story->MoveSequence(sequence, before);
    UpdateStoryboard();
}

void MoveSequenceCommand::Undo()
{
    // A null formerNext stands for the end of the story, where the sequence was last.
    story->MoveSequence(sequence, formerNext);
    UpdateStoryboard();
}

MoveShotCommand::MoveShotCommand(Storyboard* board, Sequence* q, ShotSpecification* s, ShotSpecification* b)
    : StoryboardUndoCommand(board), sequence(q), shot(s), before(b), formerNext(nullptr)
{
    const unsigned int i = q->GetIndexOfShot(s);
    // The containment test comes first, so the index of an absent shot is never used to pick a
    // neighbour.
    if (q->ContainsShot(s) && i + 1 < q->GetShotCount())
        formerNext = q->GetShot(i + 1);
}

void MoveShotCommand::Do()
{
    sequence->MoveShot(shot, before);
    UpdateStoryboard();
}

void MoveShotCommand::Undo()
{
    sequence->MoveShot(shot, formerNext);
    UpdateStoryboard();
}

} // namespace Orbwell
