/*
 * Builds the illustration document and answers for its page. The default group is the page root,
 * whose canvas holds the size and resolution, and a model group hangs below the root through a
 * named instance. Setup runs in a fixed order (root, model group, design block, work plane), as
 * each step looks up what the one before left. View state is kept in the document and pushed to
 * the root when it changes. The free functions at the end take kernel pointers, cast them to this
 * document and report failure by false or null when the cast or the root is missing.
 */
#include "AddIns/Illustration/DocumentModel/Illustration.h"

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& documentTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

LocalisedText& pageName()
{
    static LocalisedText t("lclzPageDisplayBaseName", u"Page");
    return t;
}

LocalisedText& componentName()
{
    static LocalisedText t("lclzComponentDisplayBaseName", u"Comp");
    return t;
}

class IllustrationDocumentType : public epKernel::DocumentType {
public:
    IllustrationDocumentType(epKernel::AddIn* addIn, epKernel::ICreator* creator)
        : DocumentType(krString::intern("Illustration"), addIn,
                       krString::intern("epCommonModel::CommonModelDocument"), creator)
    {
        setDocumentTypeName(krString::IString(u"Illustration"));
        setGUID(krString::CString("ECC04A79-24A5-4896-9E4F-8D4F110E9946"));
        setDocumentExtension(krString::IString(u".ils"));
        setIconName(krString::IString(u".IllustrationIcon"));
    }

protected:
    ~IllustrationDocumentType() override = default;
};

// Interns the name for the lookup and accepts a null group, so callers can pass the result of
// getModelGroup() unchecked.
epKernel::Entity* memberNamed(const epKernel::Group* group, const krString::IString& name)
{
    return group ? group->getEntity(krString::intern_dynamic(name)) : nullptr;
}

}  // namespace

const krString::IString& xyPlaneName()
{
    // Filled when first asked for and not in registerType, unlike the page and component names.
    static LocalisedText name("lclzXYPlane", u"XY Plane");
    return name.fill();
}

krString::IString setRootDefaultDisplayName(epKernel::Document*, RootLayerGroup* root)
{
    if (!root)
        return krString::IString();
    // The returned text is the base name handed to setName, not a name read back from the root; a
    // null root gives an empty string.
    krString::IString name = root->isComponent() ? componentName().text() : pageName().text();
    root->setName(krString::intern_dynamic(name), 1);
    return name;
}

Illustration::Illustration() = default;

Illustration::Illustration(epKernel::IPFContext& context) : CommonModelDocument(context) {}

// The setting is a raw pointer owned by the document. It may still be null here, which delete
// accepts.
Illustration::~Illustration() { delete m_guideCurveSetting; }

GuideCurveDisplaySetting* Illustration::getGuideCurveDisplaySetting()
{
    // Built on first request and then reused. The pointer belongs to the document: callers must
    // not delete it or keep it beyond the document's life.
    if (!m_guideCurveSetting)
        m_guideCurveSetting = new GuideCurveDisplaySetting(this);
    return m_guideCurveSetting;
}

bool Illustration::registerType(epKernel::AddIn* addIn)
{
    // Both texts are filled before the type is registered, so they are ready when the creator
    // makes a first page.
    pageName().fill();
    componentName().fill();
    static epKernel::SummaryCreator<Illustration> creator;
    kr::Reference<epKernel::EntityType> made(new IllustrationDocumentType(addIn, &creator));
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // As long as no type is held yet, a refused registration still stores the new one, so type()
    // has something better than the base type to return; the caller gets false all the same.
    if (!registered && !documentTypeRef().isNull())
        return false;
    documentTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    epKernel::MemberDescHelper::registerEntitySchema(2, epKernel::eSchemaVersion2, epKernel::eSchemaWritten,
                                                     made.get(), false);
    return registered;
}

const epKernel::EntityType& Illustration::type()
{
    return documentTypeRef().isNull() ? CommonModelDocument::type() : *documentTypeRef();
}

const epKernel::EntityType& Illustration::getType() const { return type(); }

Illustration* Illustration::getAsIllustration(epKernel::Entity* entity) { return dynamic_cast<Illustration*>(entity); }

kr::Reference<Illustration> Illustration::create(int flags)
{
    kr::Reference<Illustration> made(new Illustration());
    // The root is made with the new document as its owner, before the document is made
    // transactable and announced. A null root is tolerated by the naming call and by the test
    // below.
    kr::Reference<RootLayerGroup> root = RootLayerGroup::create(made.get(), 6);
    setRootDefaultDisplayName(made.get(), root.get());
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    // The page is found through the default group alone. Without this step getRootLayerGroup()
    // would give null and the width, height and resolution would read 0.
    if (!root.isNull())
        made->setDefaultGroup(root->getId());
    return made;
}

kr::Reference<epKernel::Entity> Illustration::createEntity(epKernel::Group*, int flags)
{
    // The group is ignored, as a document is created on its own and not as a member.
    return kr::Reference<epKernel::Entity>(create(flags).get());
}

RootLayerGroup* Illustration::getRootLayerGroup() const
{
    // A default group that is not a page root gives null, which the callers below treat like
    // having no page.
    return RootLayerGroup::getAsRootLayerGroup(getDefaultGroup());
}

int Illustration::getWidth() const
{
    RootLayerGroup* root = getRootLayerGroup();
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    // A result of 0 means that there is no root or no canvas, so check it before dividing by it.
    // Height and resolution follow the same rule.
    return canvas ? canvas->getSizeX() : 0;
}

int Illustration::getHeight() const
{
    RootLayerGroup* root = getRootLayerGroup();
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    return canvas ? canvas->getSizeY() : 0;
}

int Illustration::getResolution() const
{
    RootLayerGroup* root = getRootLayerGroup();
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    return canvas ? canvas->getResolution() : 0;
}

void Illustration::setSize(int width, int height)
{
    RootLayerGroup* root = getRootLayerGroup();
    if (Canvas* canvas = root ? root->getCanvas() : nullptr)
        canvas->setSize(width, height);
    // Runs even when no canvas took the size, so reaching this call does not prove that a size was
    // set.
    onSizeChanged();
}

void Illustration::setScreenspaceDimensions(const ScreenspaceDimensions& dimensions)
{
    // Equal dimensions stop here and the root is not told. Callers that need a refresh without a
    // change must go through forceUpdateScreenspaceDimensions.
    if (dimensions == m_dimensions)
        return;
    // Stored before the root is looked up, so the document remembers the view even while it has no
    // page.
    m_dimensions = dimensions;
    if (RootLayerGroup* root = getRootLayerGroup())
        root->setScreenspaceDimensions(m_dimensions);
}

void Illustration::forceUpdateScreenspaceDimensions()
{
    onSizeChanged();
    // A copy is needed because the member is altered on the next line and must come back with its
    // old values.
    const ScreenspaceDimensions copy = m_dimensions;
    // Makes the stored state differ on purpose, so that the equality test in
    // setScreenspaceDimensions lets the copy through. With a zoom of 1 the member goes to 2, the
    // copy with 1 compares unequal, is stored again and reaches the root. Without the change the
    // call would return at once.
    m_dimensions.setZoom(m_dimensions.zoom() + 1.0f);
    setScreenspaceDimensions(copy);
}

void Illustration::setIsRenderedAtFullResolution(bool on)
{
    if (on == m_fullResolution)
        return;
    // Set before the forced update, so whatever that update triggers already reads the new value.
    m_fullResolution = on;
    forceUpdateScreenspaceDimensions();
}

void Illustration::setDragMode(bool on)
{
    if (on == m_dragMode)
        return;
    m_dragMode = on;
    // Entering drag mode changes the flag only. Leaving it goes on to evaluate the active layer
    // once, bringing that layer up to date after the drag.
    if (on)
        return;
    RootLayerGroup* root = getRootLayerGroup();
    // The active item need not be a layer; then the pointer is null and nothing is evaluated.
    if (Layer* layer = root ? Layer::getLayer(root->getActiveLayer()) : nullptr) {
        kr::Reference<epKernel::EvaluationContext> context(layer->getEvaluationContext(nullptr, nullptr));
        layer->evaluate(context.get());
    }
}

void Illustration::commonInit(epDC::DCGroup* root)
{
    if (!root)
        return;
    // The default group is set first because getModelGroupInstance accepts only an instance that
    // sits in it.
    setDefaultGroup(root->getId());
    kr::Reference<epDC::DCGroup> model = epDC::DCGroup::create(this, false, 2);
    if (!model.isNull())
        model->setName(krString::intern_dynamic(s_modelGroupName), -1);
    // The instance is made even if the model group could not be; it then refers to no group, and
    // getModelGroup() gives null.
    kr::Reference<LayerGroupItemInstance> instance = LayerGroupItemInstance::create(root, 6);
    if (instance.isNull())
        return;
    // This name is the key by which getModelGroupInstance finds the instance when the cached
    // reference is of no use.
    instance->setName(memberKeyName(names::modelInstance()), -1);
    instance->setGroup(model.get());
    // Held weakly, so the document's shortcut does not keep a deleted instance alive.
    m_modelInstance = epSupport::WeakReference<epKernel::Instance>(instance.get());
}

void Illustration::illustrationInit(RootLayerGroup* root)
{
    // The order matters: addDesignBlock needs the model group from commonInit, and addWorkPlane
    // needs the operator from addDesignBlock. Each returns quietly if its forerunner is absent, so
    // a failure early on leaves a document without the later parts.
    commonInit(root);
    addDesignBlock();
    addWorkPlane();
}

epKernel::Instance* Illustration::getModelGroupInstance() const
{
    epKernel::Group* root = getDefaultGroup();
    epKernel::Instance* cached = m_modelInstance.get();
    // The cached instance counts only while it is alive and still a member of the present default
    // group. After a change of default group the lookup by name runs again.
    if (cached && cached->getMembership() == root)
        return cached;
    cached = root ? root->getInstance(epKernel::EntityKey(memberKeyName(names::modelInstance()))) : nullptr;
    // A failed lookup stores null, so the next call searches again and can find an instance added
    // meanwhile.
    m_modelInstance = epSupport::WeakReference<epKernel::Instance>(cached);
    return cached;
}

epDC::DCGroup* Illustration::getModelGroup() const
{
    epKernel::Instance* instance = getModelGroupInstance();
    return instance ? dynamic_cast<epDC::DCGroup*>(instance->getGroupIfBound()) : nullptr;
}

epKernel::EntityOccurrence<epDC::DCGroup> Illustration::getModelGroup(
    const epKernel::EntityOccurrence<CommonModelDocument>& occ)
{
    epKernel::Instance* instance = getModelGroupInstance();
    if (!instance || !occ.isValid())
        return epKernel::EntityOccurrence<epDC::DCGroup>();
    // Following the instance from the document's occurrence keeps the path to the group. If the
    // group reached is no DCGroup, the occurrence part is still filled and the entity part is
    // null.
    epKernel::EntityOccurrence<epKernel::Group> followed = occ.followInstance(instance);
    return epKernel::EntityOccurrence<epDC::DCGroup>(followed.getOccurrence(),
                                                     dynamic_cast<epDC::DCGroup*>(followed.getEntity()));
}

void Illustration::addDesignBlock()
{
    epDC::DCGroup* model = getModelGroup();
    if (!model)
        return;
    kr::Reference<epCommonModel::DesignBlockOperator> op = epCommonModel::DesignBlockOperator::create(model, 6);
    if (op.isNull())
        return;
    // addWorkPlane and postRestore find the operator by this name, so it must stay the same in all
    // three places.
    op->setName(krString::intern_dynamic(s_designBlockOpName), -1);
    op->enableOriginIndicator(false);
    kr::Reference<epCommonModel::Axis3d> axis = epCommonModel::Axis3d::createDefault(model, 6);
    if (!axis.isNull())
        axis->setName(krString::intern_dynamic(s_designBlockAxis3dName), -1);
    kr::Reference<epCommonModel::DesignBlock> block = epCommonModel::DesignBlock::create(model, 6);
    if (!block.isNull())
        block->setName(krString::intern_dynamic(s_designBlockName), -1);
    // The axis goes in and the design block comes out, both in slot 0 of their role. Either may be
    // null here if its creation failed, since only the naming is guarded above.
    op->setInput(epDC::Role(epCommonModel::names::RoleAxis, 0, true), axis.get());
    op->setOutput(epDC::Role(epCommonModel::names::RoleDesignBlock, 0, true), block.get());
}

void Illustration::addWorkPlane()
{
    epDC::DCGroup* model = getModelGroup();
    auto* op = dynamic_cast<epCommonModel::DesignBlockOperator*>(memberNamed(model, s_designBlockOpName));
    if (!op)
        return;
    // The plane passes through the origin with its normal along z, that is z = 0. A negative index
    // means that no plane was added.
    const int index = op->addWorkPlane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    if (index < 0)
        return;
    if (epCommonModel::Plane* plane = op->getClippedPlane(index))
        plane->setName(krString::intern_dynamic(xyPlaneName()), -1);
}

void Illustration::postRestore()
{
    epKernel::Group::postRestore();
    auto* op = dynamic_cast<epCommonModel::DesignBlockOperator*>(memberNamed(getModelGroup(), s_designBlockOpName));
    // The active plane is switched on only where it is off, so a restored document that already
    // has it on is not changed.
    if (op && !op->isActivePlaneEnabled())
        op->setActivePlaneEnabled(true);
}

void Illustration::updateThumbnail(int width, int height)
{
    RootLayerGroup* root = getRootLayerGroup();
    if (!root)
        return;
    kr::TempReference<ilWQMImage> composite = rootLayerGroupCompositedVisibleLayers(root);
    // Without a composite the thumbnail set earlier stays.
    if (composite.isNull())
        return;
    illustrationSetThumbnail(this, imageUtilityCreateThumbnail(composite, width, height, 0));
}

// ---- what the rest of the library asks of the document ----

bool illustrationCanvasSizeOf(Illustration* document, int& sizeX, int& sizeY)
{
    // Root and canvas are tested here because getWidth() would answer 0 for a missing one. On
    // false the caller's sizes are left untouched.
    if (!document || !document->getRootLayerGroup() || !document->getRootLayerGroup()->getCanvas())
        return false;
    sizeX = document->getWidth();
    sizeY = document->getHeight();
    return true;
}

bool illustrationCanvasSizeOfMember(epKernel::Entity& member, int& sizeX, int& sizeY)
{
    epKernel::Group* group = member.getMembership();
    // A member of a gallery group gets no canvas size, even when its document is an illustration
    // with a canvas.
    if (group && group->isGalleryGroup())
        return false;
    return illustrationCanvasSizeOf(Illustration::getAsIllustration(member.getDocument()), sizeX, sizeY);
}

bool illustrationRefreshSelectedLayer(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    // An undo or redo brings back what the step changed, pixels with their
    // own damage: the selected layers need drawing only where they are.
    if (epKernel::TxnHelper::instance().isUndoingRedoing())
        root->refreshSelectedLayerContent();
    else
        root->refreshSelectedLayer();
    // True means that a page was found and asked to refresh, not that something was redrawn.
    return true;
}

bool illustrationScreenspaceDimensions(epKernel::Document* document, ScreenspaceDimensions& out)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    if (!illustration)
        return false;
    out = illustration->getScreenspaceDimensions();
    return true;
}

bool illustrationSetRenderedAtFullResolution(epKernel::Document* document, bool on)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    if (!illustration)
        return false;
    illustration->setIsRenderedAtFullResolution(on);
    return true;
}

bool illustrationRenderedAtFullResolution(epKernel::Document* document, bool& on)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    if (!illustration)
        return false;
    on = illustration->getIsRenderedAtFullResolution();
    return true;
}

epKernel::Instance* illustrationActiveLayer(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? root->getActiveLayer() : nullptr;
}

bool rootLayerGroupMaskLineSegments(epKernel::Document* document, kr::vector<kr::vector<LineSeg>>& lists)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    LineSegments* segments = root ? root->getMaskLineSegments() : nullptr;
    if (!segments)
        return false;
    // The caller's lists are replaced, not added to, and keep their old content when the result is
    // false.
    lists = segments->getLineSegsList();
    return true;
}

bool rootLayerGroupSetSelectedLayer(epKernel::Document* document, epKernel::Instance* instance)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    root->setSelectedLayer(instance, true, eSetReplace, LayerGroup::eBuildNow);
    return true;
}

bool rootLayerGroupSetAddOnMask(epKernel::Document* document, kr::TempReference<ilSmartImage> mask)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    root->setAddOnMask(kr::TempReference<ilWQMImage>(mask));
    return true;
}

kr::Reference<Image> illustrationCompositedVisibleLayers(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? root->getCompositedVisibleLayers() : kr::Reference<Image>();
}

kr::Reference<Image> illustrationFlatPicture(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? root->getFlatPicture() : kr::Reference<Image>();
}

bool pageRootTransform(Canvas& canvas, const krLinear::AffineMatrix2& m)
{
    // The root is taken from the canvas's own group and not from the document's default group, so
    // a canvas below another root transforms that root.
    RootLayerGroup* root = RootLayerGroup::getAsRootLayerGroup(canvas.getMembership());
    if (!root)
        return false;
    root->transform(m);
    return true;
}

bool illustrationSizeChanged(Canvas& canvas, int, int)
{
    Illustration* illustration = Illustration::getAsIllustration(canvas.getDocument());
    if (!illustration)
        return false;
    // The new sizes passed in are not used; the call only tells the document that a change has
    // happened.
    illustration->onSizeChanged();
    return true;
}

bool rootLayerGroupCompositedPaintLayers(epKernel::Group* group, kr::vector<uint8_t>& rgba)
{
    RootLayerGroup* root = RootLayerGroup::getAsRootLayerGroup(group);
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas || canvas->getSizeX() < 1 || canvas->getSizeY() < 1)
        return false;
    const int w = canvas->getSizeX(), h = canvas->getSizeY();
    // Everything but the paint layers is hidden for the page's own
    // compositing (its blend modes, opacities and folders), then shown
    // again; neither step is recorded.
    kr::vector<Layer*> hidden;
    // Must be matched by the unsuppress below. There is no return between the two, and one added
    // there would leave recording switched off.
    epKernel::TxnHelper::instance().suppress();
    kr::vector<epKernel::Instance*> items = root->getChildren(false, true);
    // The paper is added by itself to be sure that it is covered. Were it in the list already, its
    // second turn would find it hidden and skip it, so it is never recorded twice.
    if (epKernel::Instance* paper = root->getBackgroundInstance())
        items.push_back(paper);
    for (epKernel::Instance* i : items) {
        Layer* layer = Layer::getLayer(i);
        // Only layers visible at this moment are hidden and remembered. One that was hidden before
        // is not in the list and so stays hidden after the restore.
        if (layer && !layer->isPaintLayer() && layer->getVisibility()) {
            layer->setVisibility(false);
            hidden.push_back(layer);
        }
    }
    // Has to run between hiding and showing, as it composites whatever is visible now. The image
    // is checked only after the layers are back, so a failure cannot leave them hidden.
    kr::Reference<Image> image = root->getCompositedVisibleLayers();
    for (Layer* layer : hidden)
        layer->setVisibility(true);
    epKernel::TxnHelper::instance().unsuppress();
    kr::TempReference<ilWQMImage> pixels = image.isNull() ? kr::TempReference<ilWQMImage>() : image->getWQMImage(false);
    // The buffer below has four bytes for each pixel, so only a four-channel image of 8-bit values
    // fits it. On false the caller's buffer is unchanged.
    if (pixels.isNull() || pixels->getCsize() != 4 || pixels->getDataType() != ilTypeUChar)
        return false;
    rgba.clear();
    // A page of 100 by 50 gives 20000 bytes. They start at zero, so a pixel the read does not
    // write stays fully transparent.
    rgba.resize(w * h * 4, uint8_t(0));
    pixels->getTile3D(0, 0, 0, w, h, 1, rgba.data());
    return true;
}

LayerGroup* illustrationRootLayerGroup(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    // Returned as the base LayerGroup, so callers can work with the page without the root's own
    // class.
    return illustration ? illustration->getRootLayerGroup() : nullptr;
}

epKernel::Instance* illustrationBackgroundInstance(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? root->getBackgroundInstance() : nullptr;
}

Canvas* illustrationCanvas(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    return root ? root->getCanvas() : nullptr;
}

bool illustrationSetSize(epKernel::Document* document, int sizeX, int sizeY)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    // Sizes below 1 are refused here, as Illustration::setSize passes its arguments to the canvas
    // unchecked.
    if (!root || !root->getCanvas() || sizeX < 1 || sizeY < 1)
        return false;
    illustration->setSize(sizeX, sizeY);
    return true;
}

bool rootLayerGroupLayerItemNowClosed(epKernel::Instance* instance)
{
    auto* shown = LayerGroupItemInstance::getAsLayerGroupItemInstance(instance);
    Illustration* illustration = shown ? Illustration::getAsIllustration(shown->getDocument()) : nullptr;
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    // The page root of the instance's document is told, even when the instance sits in a folder
    // further down.
    root->layerItemNowClosed(shown);
    return true;
}

}  // namespace epIllustration
