/*
 * Starts one add-in that carries the graph, operator and illustration document types, and opens
 * named transactions for the hand-built chain documents. The add-in is built on the first call and
 * shared by later callers, so fixtures ask for it before they create a document. Transactions are
 * opened on the chain document's own view, the same view on which the header's end, undo and redo
 * work. A test therefore starts and ends a step through one document object, and its undo acts on
 * that document's view alone.
 */
#include "OperatorTestUtil.h"

#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/GraphOperators/PageMaskOperators.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/TiledImage.h"
#include "Base/Utility/Intern.h"

namespace optest {

epKernel::AddIn* addIn()
{
    // The lambda runs on the first call only, and the language guards this initialisation against
    // concurrent callers. The pointer is never deleted here, so the registered types stay usable
    // until the program ends. Calling again registers nothing a second time, so each fixture can
    // call this freely.
    static epKernel::AddIn* a = [] {
        auto* made = new epKernel::AddIn("QuendrixQXD:OperatorTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        epIllustration::Image::registerType(made);
        epIllustration::IllustrationOperator::registerType(made);
        epIllustration::LayerProcessingOperator::registerType(made);
        epIllustration::ProxyOperator::registerType(made);
        epIllustration::OpacityOperator::registerType(made);
        epIllustration::WarpEngineType::registerType(made);
        epIllustration::TransformWarpOperator::registerType(made);
        epIllustration::VectorFillToMaskOperator::registerType(made);
        epIllustration::TextToVectorFillOperator::registerType(made);
        epIllustration::TextToImageOperator::registerType(made);
        epIllustration::BlendOperator::registerType(made);
        epIllustration::SimpleBlendOperator::registerType(made);
        epIllustration::RasterizeVectorStrokesOperator::registerType(made);
        epIllustration::RasterizeVectorOperator::registerType(made);
        // The illustration document, for the page's own operators.
        epIllustration::LineSegType::registerType(made);
        // A type that a new test creates has to be registered in this list too, since the tests
        // share this one add-in and register nothing themselves.
        epIllustration::Canvas::registerType(made);
        epIllustration::TiledImage::registerType(made);
        epIllustration::LineSegments::registerType(made);
        epIllustration::MaskImage::registerType(made);
        epCommonModel::registerCurveModelTypes(made);
        epIllustration::Illustration::registerType(made);
        epIllustration::LayerGroupItem::registerType(made);
        epIllustration::LayerGroupItemInstance::registerType(made);
        epIllustration::Layer::registerType(made);
        epIllustration::LayerGroup::registerType(made);
        epIllustration::RootLayerGroup::registerType(made);
        epIllustration::FrisketLayerGroup::registerType(made);
        epIllustration::BackgroundLayer::registerType(made);
        epIllustration::PaintLayer::registerType(made);
        // The two mask operators are not created by the page tests, which look them up by name in
        // an illustration's root layer group.
        epIllustration::MaskToLineSegmentOperator::registerType(made);
        epIllustration::AddOnMaskOperator::registerType(made);
        return made;
    }();
    return a;
}

// Each start needs a matching end on the same document, because end closes the transaction on this
// view. The UTF-8 name is interned before it is handed over.
epKernel::Transaction* ChainDoc::start(const char* name)
{
    return epKernel::startTransaction(view.get(),
                                      krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

}  // namespace optest
