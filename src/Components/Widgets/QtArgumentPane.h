// The Qt widget of an argument pane: one binding per argument of the pane's
// group, nested group boxes for nested groups, kept in step with the
// group's structure and rebuilt when the pane gets another argument.
#pragma once

#include <cstdint>
#include <vector>

#include <QPointer>

#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "Widgets/QtWidget.h"
#include "controlset_export.h"

class QBoxLayout;
class QtGroupBox;

namespace krUI {

class Argument;
class Arguments;
class ArgumentPane;
class ButtonArgument;
class EnumArgument;
class GroupOfArguments;
class ImageArgument;
class LabelArgument;
class Message;
class ValueArgument;

class CONTROLSET_API QtArgumentPane : public QtWidget {
    Q_OBJECT
public:
    explicit QtArgumentPane(ArgumentPane* pane);
    ~QtArgumentPane() override;

    // For group widgets realized from now on.
    void setFixedWidth(int width) { m_fixedWidth = width; }
    int getFixedWidth() const { return m_fixedWidth; }
    // Collapses the first expanded collapsible group box other than keep.
    void collapseAPane(QtGroupBox* keep);
    // The widget of an argument, or null.
    QWidget* widgetOf(Argument* argument) const;
    int numRealized() const { return m_realized.size(); }

Q_SIGNALS:
    void expanded(QtGroupBox* box);
    void contentModified();

private:
    void realize();
    void updateArgument();
    void updateArgument(Argument* argument);
    void updateArgument(GroupOfArguments* group);
    // Each argument of the group into its inner layout at its position:
    // realized afresh, or updated.
    void walkGroup(GroupOfArguments* group, QBoxLayout* inner, bool fresh);
    // What one list held at the last update, in order, and how each entry
    // came out: an update walks only the entries between the unchanged
    // head and tail, and descends into the groups it kept.
    struct Level {
        enum Kind : uint8_t { Widget, Group, None };
        std::vector<Argument*> seen;
        std::vector<uint8_t> kind;
        // Entries that are not plain widgets: an update visits them even
        // in the unchanged head and tail.
        int special = 0;
    };
    // Brings the level in step with the list, in place.
    void walkLevel(Arguments* list, Level& level, bool fresh);
    uint8_t kindOf(Argument* argument) const;
    bool heldBy(const Level& level, const Argument* argument) const;
    void removeStale();
    void realizeArgument(Argument* argument);
    void realizeArgument(ValueArgument* argument);
    void realizeArgument(EnumArgument* argument);
    void realizeArgument(LabelArgument* argument);
    void realizeArgument(ImageArgument* argument);
    void realizeArgument(ButtonArgument* argument);
    void realizeArgument(GroupOfArguments* group);
    QWidget* realizeBoolArgument(ValueArgument* argument);
    QWidget* realizeIntArgument(ValueArgument* argument);
    QWidget* realizeRealArgument(ValueArgument* argument);
    QWidget* realizeStringArgument(ValueArgument* argument);
    void finishRealization(Argument* argument, QWidget* widget);
    int insertionIndex() const;
    void removeItem(Argument* argument);
    bool contains(Argument* argument) const;
    void contentModified(Message& m);
    void contentModified(Argument* previous, Argument* current);

    ArgumentPane* m_pane;
    QBoxLayout* m_layout;
    // Each realized argument with its widget and the update that last met
    // it; of the entries an update dropped from a list, those it did not
    // meet elsewhere are stale and go.
    struct Realized {
        QPointer<QWidget> widget;
        uint32_t pass;
        // The argument as a group, found once at realization.
        GroupOfArguments* group;
        // A group box's list at the last update.
        Level level;
    };
    kr::unordered_map<Argument*, Realized> m_realized;
    Level m_top;
    kr::vector<Argument*> m_dropped;
    uint32_t m_pass;
    int m_index;
    int m_fixedWidth;
};

}  // namespace krUI
