// The concrete arguments panels are built from: a choice among items, an
// image, a text label and a push button (the editable value is
// ValueArgument, beside the argument model).
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Arguments.h"

namespace krUI {

class IntValue;
class ImageValue;

class CMDSTAGE_API EnumArgument : public Argument {
public:
    // Selects with a fresh integer value of 0.
    EnumArgument();
    // NullError for null.
    explicit EnumArgument(IntValue* selection);
    ~EnumArgument() override;

    EEnumArgumentKind getEnumArgumentKind() const { return m_kind; }
    // A changed kind sends Appearance.
    void setEnumArgumentKind(EEnumArgumentKind kind);

    IntValue* getSelectedValue() const { return m_selection.get(); }
    int getSelectedItem() const;
    // IndexError outside the choices.
    void select(int index);

    int getNumChoices() const { return m_items.size(); }
    // IndexError outside the choices.
    ArgumentItem* getItem(int index) const;

    // Appends and sends Structure; the index of the new choice.
    int addChoice(ArgumentItem* item);
    // NullError for an empty list; one Structure message; the count added.
    int addChoices(const kr::vector<ArgumentItem*>& items);
    void clearChoices(bool notify);

    // Resets the choices, not the selection.
    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // NullError for null, DuplicateError for a choice already held.
    int insertItem(int index, ArgumentItem* item);
    void clearArgumentItems();

private:
    EEnumArgumentKind m_kind;
    kr::Reference<IntValue> m_selection;
    kr::vector<kr::Reference<ArgumentItem>> m_items;
};

class CMDSTAGE_API ButtonArgument : public ArgumentItem {
public:
    ButtonArgument();
    ~ButtonArgument() override;
};

class CMDSTAGE_API ImageArgument : public ArgumentItem {
public:
    // NullError for null.
    explicit ImageArgument(ImageValue* image);
    ~ImageArgument() override;

    Signal<ImageArgument*> imageResizedSignal;

    using ArgumentItem::setValue;
    // NullError for null.
    virtual void setValue(ImageValue* image);
    // Null when the bound value is of another kind.
    ImageValue* getImage();

    // Fires imageResizedSignal when the size asked for changes.
    void resizeImage(int width, int height);
    void getRequestedImageSize(int& width, int& height) const;

private:
    int m_requestedWidth;
    int m_requestedHeight;
};

class CMDSTAGE_API LabelArgument : public ArgumentItem {
public:
    LabelArgument();
    ~LabelArgument() override;

    void setSize(int width, int height);
    void getSize(int& width, int& height) const;
    void setAlignment(int alignment) { m_alignment = alignment; }
    int getAlignment() const { return m_alignment; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    int m_width;
    int m_height;
    int m_alignment;
};

}  // namespace krUI
