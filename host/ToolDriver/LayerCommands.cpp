/*
 * Gives a CommandLayer named commands that edit a page's layers. addLayerCommands registers a
 * factory for each command; when called, the factory builds either a LayerCommandStep, which wraps
 * an edit lambda in a transaction, or a LayerCommandTool, which drives an OperationContext through
 * start, apply and end. Edits look their layers up by name when they run, check what could refuse,
 * then change the folders and often set the active layer. A false result from an edit aborts the
 * transaction, so half-done work is taken back. After a success both kinds call evaluateLayers on
 * the document.
 */
#include "LayerCommands.h"

#include <functional>
#include <memory>
#include <utility>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Tools/CanvasContexts.h"
#include "AddIns/Illustration/Tools/ContentContexts.h"
#include "Base/Utility/Intern.h"
#include "CommandLayer.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "SessionTools.h"

namespace krHost {

using epIllustration::LayerGroup;
using epIllustration::LayerGroupItem;

namespace {

constexpr int32_t kLayerCommandsMask = epIllustration::eBlendLuminanceMask;
constexpr int32_t kLayerCommandsInverseMask = epIllustration::eBlendInverseLuminanceMask;

// Puts a name that was split into words back together with single spaces. With {"Sky", "Old",
// "Trees"} and from 1 the result is "Old Trees"; a from at or past the end gives an empty string.
std::string layerCommandsJoined(const std::vector<std::string>& words, size_t from)
{
    std::string out;
    for (size_t i = from; i < words.size(); ++i)
        out += (i > from ? " " : "") + words[i];
    return out;
}

// The folder is found through the instance's membership, the group that holds it, and not through
// the instance itself. Null goes in and comes out as null, so callers can pass an active layer
// that may be missing and test the result once.
LayerGroup* layerCommandsFolderOf(epKernel::Instance* instance)
{
    return instance ? LayerGroup::getAsLayerGroup(instance->getMembership()) : nullptr;
}

// Where an instance sits among its folder's children, counted from the
// bottom as the folder's compositor counts; -1 when it is not there.
int layerCommandsIndexOf(LayerGroup* folder, epKernel::Instance* instance)
{
    // The list runs from the top layer down, the reverse of the compositor's count, so the
    // position is turned round. With four children and the instance at list position 1, the result
    // is 4 - 1 - 1 = 2.
    const kr::vector<epKernel::Instance*> top = folder->getChildren(false, false);
    for (int i = 0; i < top.size(); ++i)
        if (top[i] == instance)
            return top.size() - 1 - i;
    return -1;
}

// An edit of the document inside one named step, dropped whole when it
// refuses.
class LayerCommandStep : public OneShotCommand {
public:
    using Edit = std::function<bool(const std::vector<std::string>&, std::string&)>;
    // The document, the view and both texts are kept as bare pointers, so they must outlive the
    // command; the callers here pass string literals for the name and the usage. A minArgs of 0
    // lets the edit run with no arguments at all.
    LayerCommandStep(epIllustration::Illustration* document, epKernel::OccurrenceRoot* view, const char* name,
                     size_t minArgs, const char* usage, Edit edit)
        : m_document(document), m_view(view), m_name(name), m_minArgs(minArgs), m_usage(usage),
          m_edit(std::move(edit))
    {
    }
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        // Too few arguments are refused before a transaction is opened, so a usage message leaves
        // neither a step nor an abort in the log. Edits rely on this check when they read a[0] or
        // a.back().
        if (args.size() < m_minArgs) {
            why = m_usage;
            return false;
        }
        // The step's name is made into an interned string at run time, since it arrives as a plain
        // character pointer. From here each way out has to close the transaction, by abort or by
        // end.
        epKernel::Transaction* t = epKernel::startTransaction(
            m_view, krString::intern_dynamic(krString::IString(m_name, krString::UTF8Encoding)));
        log.step(std::string("start ") + m_name);
        // An edit may fail after it has already changed something, as add-mask can once its folder
        // is made. The abort is what takes those changes back, so edits return false without
        // undoing anything themselves.
        if (!m_edit(args, why)) {
            epKernel::abortTransaction(m_view, t, true);
            log.step("abort");
            return false;
        }
        epKernel::endTransaction(m_view, t);
        log.step("end");
        // A folder's compositor changed: the folders are drawn again now,
        // or the window's view, which takes the page's damage, shows the old.
        evaluateLayers(m_document);
        return true;
    }

private:
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    const char* m_name;
    size_t m_minArgs;
    const char* m_usage;
    Edit m_edit;
};

// A one-shot tool made for the arguments (null with why), started,
// applied and ended as one step.
class LayerCommandTool : public OneShotCommand {
public:
    using Make = std::function<kr::Reference<epKernel::OperationContext>(const std::vector<std::string>&,
                                                                         std::string&)>;
    LayerCommandTool(epIllustration::Illustration* document, epKernel::OccurrenceRoot* view,
                     const char* refused, Make make)
        : m_document(document), m_view(view), m_refused(refused), m_make(std::move(make))
    {
    }
    // Unlike LayerCommandStep, this opens no transaction itself and leaves that side to the tool.
    // The name given to apply is the tool's own operation name, which also goes into the log.
    bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        // A null tool means the arguments were wrong and the maker has already written why;
        // nothing has been started at that point, so there is nothing to end.
        kr::Reference<epKernel::OperationContext> tool = m_make(args, why);
        if (!tool)
            return false;
        log.step("create " + hostNarrow(krString::IString(tool->getOperationName())));
        // When start refuses, end is not called and the general refusal text is used, because the
        // tool gives no reason of its own.
        if (!tool->start(m_view)) {
            why = m_refused;
            return false;
        }
        // Only a result of 1 counts as applied. Any other value makes the first argument of end
        // true, so the tool is ended as cancelled, the log says "abort" and the layers are not
        // evaluated again.
        const int applied = tool->apply(tool->getOperationName());
        tool->end(applied != 1, true, false);
        log.step(applied == 1 ? "end" : "abort");
        if (applied != 1) {
            why = m_refused;
            return false;
        }
        evaluateLayers(m_document);
        return true;
    }

private:
    epIllustration::Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    const char* m_refused;
    Make m_make;
};

} // namespace

const std::vector<std::string>& blendModeNames()
{
    // The position in this list is the blend mode's value: "multiply" is 2 and "soft-light" is 9.
    // The blend command passes the position straight to setBlendMode, so entries cannot be
    // reordered or dropped. The list is built on the first call and the returned reference stays
    // good afterwards.
    static const std::vector<std::string> names = {
        "normal",       "none",    "multiply",   "darken",     "colour-burn", "lighten",    "screen",
        "colour-dodge", "overlay", "soft-light", "hard-light", "hue",         "saturation", "colour"};
    return names;
}

// A mask is known by its blend mode alone, with no flag of its own. A folder is not a mask layer
// even when it carries one of the two modes, and null gives false. Setting another mode on a mask
// therefore turns it into an ordinary layer for these commands.
bool isMaskLayer(epKernel::Instance* instance)
{
    LayerGroupItem* item = instance ? LayerGroupItem::getLayerGroupItem(instance) : nullptr;
    return item && !LayerGroup::getLayerGroup(instance) &&
           (item->getBlendMode() == kLayerCommandsMask || item->getBlendMode() == kLayerCommandsInverseMask);
}

// The helper lambdas below are copied into the registered factories, and from there into the
// edits, because they run long after this function has returned. The document and view pointers
// are copied too, but not what they point to, so both must live as long as the commands do.
void addLayerCommands(CommandLayer& layer, epIllustration::Illustration* document,
                      epKernel::OccurrenceRoot* view, LayerByName byName)
{
    // The root folder is asked for at each use and not stored, so a command works on the root the
    // document has when it runs.
    auto root = [document] { return document->getRootLayerGroup(); };
    // A layer of the page by name, with the reason when there is none.
    auto named = [byName](const std::string& name, std::string& why) -> epKernel::Instance* {
        epKernel::Instance* found = byName(name);
        if (!found || !LayerGroupItem::getLayerGroupItem(found))
            why = "no layer \"" + name + "\"";
        return found;
    };
    // True means locked, and so refuse, with the reason written to why. An instance that is no
    // layer item counts as not locked.
    auto lockedWhy = [](epKernel::Instance* instance, std::string& why) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        if (item && item->getLockState()) {
            why = "the layer \"" + hostNarrow(item->getDisplayName()) + "\" is locked";
            return true;
        }
        return false;
    };

    // A new item under a name no layer has, in the active layer's folder or
    // the page's root where that is a mask folder; `select` makes it the
    // active layer.
    auto addNamed = [=, &layer](const char* command, const char* label, const char* usage, const char* what,
                                std::function<epKernel::Instance*(LayerGroup*)> make, bool select) {
        // The layer is captured by reference, which holds because addCommand is called before
        // addLayerCommands returns. The inner lambdas copy the rest, the make function included.
        layer.addCommand(command, [=] {
            return std::make_unique<LayerCommandStep>(
                document, view, label, 1, usage, [=](const std::vector<std::string>& a, std::string& why) {
                    const std::string name = layerCommandsJoined(a, 0);
                    // Commands find layers by name, so a second layer of the same name would leave
                    // it unclear which one is meant. The check comes before anything is made.
                    if (byName(name)) {
                        why = "a layer \"" + name + "\" is there already";
                        return false;
                    }
                    // With no active layer the folder is null, and the new item goes into the root
                    // as it does for a mask folder.
                    LayerGroup* into = layerCommandsFolderOf(root()->getActiveLayer());
                    if (!into || into->isFrisket())
                        into = root();
                    epKernel::Instance* made = make(into);
                    LayerGroupItem* item = made ? LayerGroupItem::getLayerGroupItem(made) : nullptr;
                    if (!item) {
                        why = what;
                        return false;
                    }
                    item->setDisplayName(hostWide(name), -1, false);
                    if (select)
                        root()->setSelectedLayer(made, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
                    return true;
                });
        });
    };

    // Passing false leaves the active layer as it was, so the next command still works on the
    // layer chosen before the folder was made.
    addNamed("add-folder", "New Folder", "add-folder <name>", "the folder was not made",
             [](LayerGroup* into) { return into->createLayerFolder(-1); }, false);
    layer.addCommand("into", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Move Into Folder", 2, "into <layer> <folder>",
            [=](const std::vector<std::string>& a, std::string& why) {
                // The layer's name has to be a single word here, while the folder's may be
                // several: "into Sky Old Trees" moves "Sky" into "Old Trees". The folder is looked
                // up only if the layer was found, so the first failure gives the reason.
                epKernel::Instance* moved = named(a[0], why);
                epKernel::Instance* target = moved ? named(layerCommandsJoined(a, 1), why) : nullptr;
                if (!target)
                    return false;
                LayerGroup* folder = LayerGroup::getLayerGroup(target);
                if (!folder || folder->isFrisket()) {
                    // Built in place, not concatenated: GCC 12's -Wrestrict misfires
                    // on a literal plus a temporary string in Release.
                    why = layerCommandsJoined(a, 1);
                    why.insert(why.begin(), '"');
                    why += "\" is no layer folder";
                    return false;
                }
                // Two cases would make a folder its own ancestor: the target is the moved item
                // itself, or it lies inside the moved folder. A layer that is no folder skips the
                // search, since it can hold nothing.
                if (moved == target || (LayerGroup::getLayerGroup(moved) && [&] {
                        for (epKernel::Instance* i :
                             LayerGroup::getLayerGroup(moved)->getChildren(false, true))
                            if (i == target)
                                return true;
                        return false;
                    }())) {
                    why = "a folder does not go into itself";
                    return false;
                }
                // The folder's lock counts as well as the layer's. If both are locked, the reason
                // names the layer, which is tested first.
                if (lockedWhy(moved, why) || lockedWhy(target, why))
                    return false;
                // The first child is the topmost one, and it serves as the mark above which the
                // layer is placed. An empty folder has no such child, so null is passed.
                const kr::vector<epKernel::Instance*> inside = folder->getChildren(false, false);
                kr::vector<epKernel::Instance*> list;
                list.push_back(moved);
                if (!folder->moveItemsIn(list, inside.empty() ? nullptr : inside[0], -1)) {
                    why = "the layer cannot go into \"" + layerCommandsJoined(a, 1) + "\"";
                    return false;
                }
                return true;
            });
    });
    layer.addCommand("out", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Move Out Of Folder", 1, "out <layer>",
            [=](const std::vector<std::string>& a, std::string& why) {
                const std::string name = layerCommandsJoined(a, 0);
                epKernel::Instance* moved = named(name, why);
                if (!moved)
                    return false;
                LayerGroup* folder = layerCommandsFolderOf(moved);
                // A layer directly in the root has nowhere further out to go, and one in a mask
                // folder is not let out by this command.
                if (!folder || folder->isRootLayerGroup() || folder->isFrisket()) {
                    why = "\"" + name + "\" is in no folder";
                    return false;
                }
                // The folder's own instance: its parent takes the layer above it.
                epKernel::Instance* shownFolder = nullptr;
                // Membership gives the folder as a LayerGroup, but the move needs the instance
                // that shows it in its parent. The children of the root are searched for the one
                // whose group is this folder.
                for (epKernel::Instance* i : root()->getChildren(false, true))
                    if (LayerGroup::getLayerGroup(i) == folder)
                        shownFolder = i;
                LayerGroup* parent = layerCommandsFolderOf(shownFolder);
                if (!parent || lockedWhy(moved, why))
                    return false;
                kr::vector<epKernel::Instance*> list;
                list.push_back(moved);
                // The folder's instance is the mark for the move, so the layer lands right above
                // the folder it left and not at the top of the parent.
                if (!parent->moveItemsIn(list, shownFolder, -1)) {
                    why = "the layer cannot leave its folder";
                    return false;
                }
                return true;
            });
    });
    layer.addCommand("add-mask", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Add Mask", 1, "add-mask <layer>",
            [=](const std::vector<std::string>& a, std::string& why) {
                const std::string name = layerCommandsJoined(a, 0);
                epKernel::Instance* masked = named(name, why);
                if (!masked)
                    return false;
                LayerGroup* parent = layerCommandsFolderOf(masked);
                // A mask cannot be masked in turn, and nothing in a mask folder can be either.
                if (!parent || parent->isFrisket() || isMaskLayer(masked)) {
                    why = "\"" + name + "\" takes no mask";
                    return false;
                }
                if (lockedWhy(masked, why))
                    return false;
                // Both names come from the layer's: "Sky" gives the folder "Sky masked" and the
                // mask "Sky mask". Both must be free before anything is made; a second add-mask on
                // the same layer is refused here while those names are in use.
                const std::string folderName = name + " masked", maskName = name + " mask";
                if (byName(folderName) || byName(maskName)) {
                    why = "a layer \"" + (byName(folderName) ? folderName : maskName) + "\" is there already";
                    return false;
                }
                // The folder takes the layer's place; the layer and its mask go in.
                const int at = layerCommandsIndexOf(parent, masked);
                epKernel::Instance* shownFolder = parent->createLayerFolder(at + 1);
                LayerGroup* folder = shownFolder ? LayerGroup::getLayerGroup(shownFolder) : nullptr;
                if (!folder) {
                    why = "the mask's folder was not made";
                    return false;
                }
                LayerGroupItem::getLayerGroupItem(shownFolder)
                    ->setDisplayName(hostWide(folderName), -1, false);
                kr::vector<epKernel::Instance*> list;
                list.push_back(masked);
                // The folder is new and empty, so there is no child to place the layer against.
                if (!folder->moveItemsIn(list, nullptr, -1)) {
                    why = "the layer cannot go under a mask";
                    return false;
                }
                // The mask is made after the layer has moved in, so that it comes to lie over it.
                // Made first, it would have the layer put in with no mark to keep it below.
                epKernel::Instance* mask = folder->createPaintLayer(-1, epIllustration::eChannelModeColor);
                LayerGroupItem* item = mask ? LayerGroupItem::getLayerGroupItem(mask) : nullptr;
                if (!item) {
                    why = "the mask was not made";
                    return false;
                }
                item->setDisplayName(hostWide(maskName), -1, false);
                // Clear shows all; what is painted dark hides the layer there.
                item->setBlendMode(kLayerCommandsMask);
                root()->setSelectedLayer(mask, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
                return true;
            });
    });
    // Builds the factory for both mask commands, which share the lookup, the mask test and the
    // lock test; remove chooses between deleting the mask and switching its mode.
    auto maskEdit = [=](const char* stepName, const char* usage, bool remove) {
        return [=] {
            return std::make_unique<LayerCommandStep>(
                document, view, stepName, 1, usage, [=](const std::vector<std::string>& a, std::string& why) {
                    const std::string name = layerCommandsJoined(a, 0);
                    epKernel::Instance* mask = named(name, why);
                    if (!mask)
                        return false;
                    if (!isMaskLayer(mask)) {
                        why = "\"" + name + "\" is no mask";
                        return false;
                    }
                    if (lockedWhy(mask, why))
                        return false;
                    LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(mask);
                    if (!remove) {
                        // isMaskLayer has already passed, so the mode is one of the two mask modes
                        // and a plain swap is enough. Running the command twice gives back the
                        // first mode.
                        item->setBlendMode(item->getBlendMode() == kLayerCommandsMask
                                               ? kLayerCommandsInverseMask
                                               : kLayerCommandsMask);
                        return true;
                    }
                    LayerGroup* folder = layerCommandsFolderOf(mask);
                    // deleteItem hands back the instance to make active next; when it gives null,
                    // no layer is selected here. The edit itself does not take away the folder
                    // that add-mask put round the layer.
                    epKernel::Instance* next = folder ? folder->deleteItem(mask, true, true) : nullptr;
                    if (next)
                        root()->setSelectedLayer(next, true, epIllustration::eSetReplace,
                                                 LayerGroup::eBuildNow);
                    return folder != nullptr;
                });
        };
    };
    layer.addCommand("invert-mask", maskEdit("Invert Mask", "invert-mask <mask>", false));
    layer.addCommand("delete-mask", maskEdit("Delete Mask", "delete-mask <mask>", true));
    layer.addCommand("blend", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Set Blend Mode", 2, "blend <layer> <mode>",
            [=](const std::vector<std::string>& a, std::string& why) {
                // The last word is the mode and all words before it are the layer's name: "blend
                // Old Tree soft-light" sets mode 9 on "Old Tree". The minimum of two arguments
                // keeps end() - 1 valid and the name from being empty of words.
                const std::string name =
                    layerCommandsJoined(std::vector<std::string>(a.begin(), a.end() - 1), 0);
                epKernel::Instance* target = named(name, why);
                if (!target)
                    return false;
                const std::vector<std::string>& modes = blendModeNames();
                int mode = -1;
                // Position 1, "none", keeps its place in the list so that later values stay right,
                // but it is not accepted as a mode here and leads to the usage text.
                for (size_t i = 0; i < modes.size(); ++i)
                    if (modes[i] == a.back() && i != 1)
                        mode = static_cast<int>(i);
                if (mode < 0) {
                    why = "blend <layer> "
                          "normal|multiply|darken|colour-burn|lighten|screen|colour-dodge|overlay|"
                          "soft-light|hard-light|hue|saturation|colour";
                    return false;
                }
                if (isMaskLayer(target)) {
                    why = "\"" + name + "\" is a mask: delete the mask instead";
                    return false;
                }
                if (lockedWhy(target, why))
                    return false;
                LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(target);
                // Setting the mode a layer already has is refused, so no step that changes nothing
                // is ended as a success.
                if (item->getBlendMode() == mode) {
                    why = "\"" + name + "\" blends so already";
                    return false;
                }
                item->setBlendMode(mode);
                return true;
            });
    });
    layer.addCommand("make-component", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Make Component", 0, "make-component [<layer>]",
            [=](const std::vector<std::string>& a, std::string& why) {
                // A named layer takes the place of the selection; without arguments the selected
                // layers are used. They are copied to a local list, so makeComponent gets a
                // pointer to that and not to the root's own selection.
                kr::vector<epKernel::Instance*> items;
                if (!a.empty()) {
                    epKernel::Instance* one = named(layerCommandsJoined(a, 0), why);
                    if (!one)
                        return false;
                    items.push_back(one);
                } else if (const kr::vector<epKernel::Instance*>* selected = root()->getSelectedLayers()) {
                    for (epKernel::Instance* i : *selected)
                        items.push_back(i);
                }
                for (epKernel::Instance* i : items)
                    if (lockedWhy(i, why))
                        return false;
                // The background alone makes no component, but this test lets it through together
                // with other layers. It also catches a selection that is empty or null.
                if (items.empty() || (items.size() == 1 && items[0] == root()->getBackgroundInstance())) {
                    why = "no layer is chosen to make a component of";
                    return false;
                }
                // makeComponent fills in both: the folder and the index where the component's
                // layer is to go. They start as null and -1, and a folder still null afterwards is
                // taken as a failure.
                LayerGroup* folder = nullptr;
                int index = -1;
                epIllustration::RootLayerGroup* component =
                    epIllustration::makeComponent(&items, root(), folder, index);
                if (!component || !folder) {
                    why = "the layers do not make a component";
                    return false;
                }
                // The component layer takes the layers' place and shows them
                // where they were.
                epKernel::Instance* shown = epIllustration::createComponentLayer(folder, component, index);
                if (!shown) {
                    why = "the component's layer was not made";
                    return false;
                }
                root()->setSelectedLayer(shown, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
                return true;
            });
    });
    // Passing true makes the new underlay the active layer, unlike add-folder. The rules for its
    // name and its folder are those of addNamed.
    addNamed("add-underlay", "New Underlay Layer", "add-underlay <name>", "the underlay layer was not made",
             [](LayerGroup* into) { return epIllustration::layerGroupCreateVectorUnderlayLayer(into, -1); }, true);
    layer.addCommand("to-vector", [=] {
        return std::make_unique<LayerCommandStep>(
            document, view, "Convert To Vector Layer", 1, "to-vector <underlay layer>",
            [=](const std::vector<std::string>& a, std::string& why) {
                const std::string name = layerCommandsJoined(a, 0);
                epKernel::Instance* underlay = named(name, why);
                if (!underlay)
                    return false;
                // Instances that are no Layer come back null and are refused with the same words
                // as layers of another kind.
                epIllustration::Layer* shown = epIllustration::Layer::getLayer(underlay);
                if (!shown || !shown->isVectorUnderlayLayer()) {
                    why = "\"" + name + "\" is no underlay layer";
                    return false;
                }
                if (lockedWhy(underlay, why))
                    return false;
                LayerGroup* folder = layerCommandsFolderOf(underlay);
                // The conversion returns the instance of the vector layer, and that one is
                // selected below in place of the underlay. A missing folder and a failed
                // conversion both end as null.
                epKernel::Instance* made = folder ? folder->convertToVectorLayer(underlay, true) : nullptr;
                if (!made) {
                    why = "\"" + name + "\" did not become a vector layer";
                    return false;
                }
                root()->setSelectedLayer(made, true, epIllustration::eSetReplace, LayerGroup::eBuildNow);
                return true;
            });
    });
    layer.addCommand("merge", [document, view] {
        return std::make_unique<LayerCommandTool>(
            document, view, "nothing to merge",
            [](const std::vector<std::string>& a,
               std::string& why) -> kr::Reference<epKernel::OperationContext> {
                using epIllustration::MergeLayerContext;
                static const std::pair<const char*, MergeLayerContext::EMergeType> kinds[] = {
                    {"visible", MergeLayerContext::eMergeVisible},
                    {"group", MergeLayerContext::eMergeGroup},
                    {"all", MergeLayerContext::eMergeAll}};
                // Exactly one word is taken, and it must match a kind in full; "merge", "merge all
                // now" and "merge All" all give the usage text and no tool.
                for (const auto& k : kinds)
                    if (a.size() == 1 && a[0] == k.first) {
                        kr::Reference<MergeLayerContext> tool = MergeLayerContext::create(nullptr);
                        tool->setMergeType(k.second);
                        return kr::Reference<epKernel::OperationContext>(tool.get());
                    }
                why = "merge visible|group|all";
                return kr::Reference<epKernel::OperationContext>();
            });
    });
    layer.addCommand("crop-selection", [document, view] {
        return std::make_unique<LayerCommandTool>(
            document, view, "nothing is selected to crop to",
            [](const std::vector<std::string>& a,
               std::string& why) -> kr::Reference<epKernel::OperationContext> {
                // Extra words are refused and not ignored. The area comes from the selection,
                // through the crop mode set below.
                if (!a.empty()) {
                    why = "crop-selection takes no arguments";
                    return kr::Reference<epKernel::OperationContext>();
                }
                kr::Reference<epIllustration::CropContext> tool =
                    epIllustration::CropContext::create(nullptr);
                tool->setCropMode(epIllustration::CropContext::eCropToSelection);
                return kr::Reference<epKernel::OperationContext>(tool.get());
            });
    });
}

} // namespace krHost
