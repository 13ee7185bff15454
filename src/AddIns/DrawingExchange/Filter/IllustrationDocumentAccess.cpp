/*
 * Finds and deletes stray curves in an imported illustration on behalf of the filter. Both
 * searches start at the root layer group and pass their hits through keep, which leaves out curves
 * that bound a fill, stores a reference to the others and hands out numeric ids. deleteCurves
 * looks such ids up in that store, so a search has to come first, and a new search cancels the ids
 * of the one before.
 */
#include "AddIns/DrawingExchange/Filter/IllustrationDocumentAccess.h"

#include <cstdint>
#include <map>
#include <vector>

#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epDWG {

namespace {

// Null when the document is null, is no illustration or has no root group. The searches then list
// nothing and canvasSize returns false.
epIllustration::RootLayerGroup* accessRootOf(epKernel::Document* document)
{
    epIllustration::Illustration* illustration =
        document ? epIllustration::Illustration::getAsIllustration(document) : nullptr;
    return illustration ? illustration->getRootLayerGroup() : nullptr;
}

// The curves found by the last look, under the ids handed out for them; a
// deletion takes only those that are still in the document.
class IllustrationAccess : public ImportedDocumentAccess {
public:
    bool canvasSize(epKernel::Document* document, int32_t& width, int32_t& height) override
    {
        epIllustration::RootLayerGroup* root = accessRootOf(document);
        epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
        if (!canvas)
            return false;
        // Written only once a canvas is known; on failure the caller's values stay as they were.
        width = canvas->getSizeX();
        height = canvas->getSizeY();
        return true;
    }

    bool savedByHostCad(epKernel::Document* document) override { return document && document->getSavedByOSTD(); }

    std::vector<uint64_t> curvesOutside(epKernel::Document* document, const OuterSpaceRect& rect) override
    {
        kr::vector<epKernel::Entity*> found;
        if (epIllustration::RootLayerGroup* root = accessRootOf(document)) {
            epCommonModel::IntRect area;
            area.setFromCorners(rect.minX, rect.minY, rect.maxX, rect.maxY);
            epCommonModel::FindEntities::findOutOfBoundCurvesRecursive(root, area, found);
        }
        // Runs even when there was no root, so that the ids of an earlier search are dropped in
        // that case too.
        return keep(found);
    }

    std::vector<uint64_t> smallCurves(epKernel::Document* document, double minLength) override
    {
        kr::vector<epKernel::Entity*> found;
        if (epIllustration::RootLayerGroup* root = accessRootOf(document))
            epCommonModel::FindEntities::findSmallCurvesRecursive(root, minLength, found);
        return keep(found);
    }

    bool deleteCurves(epKernel::Document* document, const std::vector<uint64_t>& ids,
                      const krString::IString& transactionName) override
    {
        if (!document)
            return false;
        std::vector<epKernel::Entity*> doomed;
        for (uint64_t id : ids) {
            auto at = m_found.find(id);
            // The stored reference keeps a curve's object alive after it has left the document, so
            // finding the id is not enough: it must still have a membership and belong to this
            // very document. Other ids are passed over without an error.
            if (at != m_found.end() && at->second->getMembership() && at->second->getDocument() == document)
                doomed.push_back(at->second.get());
        }
        // Returns before a transaction is started, so a call with nothing left to delete adds no
        // empty one.
        if (doomed.empty())
            return false;
        epKernel::Application& app = epKernel::Application::instance();
        kr::Reference<epKernel::OccurrenceRoot> view = app.createOccurrenceRoot(document);
        if (view.isNull())
            return false;
        // Strokes and curves are removed within this one transaction, so they are undone together.
        epKernel::Transaction* step = view->startTransaction(krString::intern_dynamic(transactionName));
        // A curve's stroke is the layer's, not the curve's: left behind it
        // would still be drawn and saved.
        for (epKernel::Entity* e : doomed)
            if (auto* curve = dynamic_cast<epCommonModel::NurbsCurve*>(e))
                if (epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getAsVectorLayer(e->getMembership()))
                    layer->removeVectorStroke(layer->getVectorStroke(curve));
        // Must follow the loop above, which finds the layer through the curve's membership and the
        // stroke through the curve. The second pointer is one past the last entity.
        epDC::DCGroup::deepEntityDelete(doomed.data(), doomed.data() + doomed.size());
        view->endTransaction(step);
        // The occurrence root was made for this transaction alone and is removed only after it has
        // ended.
        app.removeOccurrenceRoot(view.get());
        return true;
    }

private:
    // A curve that bounds a fill stays whatever the look found.
    std::vector<uint64_t> keep(const kr::vector<epKernel::Entity*>& found)
    {
        // Only the latest search counts: clearing releases the references of the one before, and
        // its ids no longer resolve.
        m_found.clear();
        std::vector<uint64_t> ids;
        for (epKernel::Entity* e : found) {
            if (!e || epIllustration::FillWarpOperator::getOperatorForEntity(e))
                continue;
            // The counter is not reset with the map, so an old id finds nothing instead of hitting
            // another curve. If one search hands out 1 to 3, the next starts at 4.
            const uint64_t id = m_next++;
            m_found[id] = kr::Reference<epKernel::Entity>(e);
            ids.push_back(id);
        }
        return ids;
    }

    std::map<uint64_t, kr::Reference<epKernel::Entity>> m_found;
    uint64_t m_next = 1;
};

}  // namespace

// Built on the first call and shared by all callers, so a search for one document also cancels the
// ids found in another.
ImportedDocumentAccess& illustrationDocumentAccess()
{
    static IllustrationAccess access;
    return access;
}

}  // namespace epDWG
