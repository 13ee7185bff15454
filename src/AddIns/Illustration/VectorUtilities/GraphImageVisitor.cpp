/*
 * Writes each image leaf it visits as a Graphviz node, with an edge from the entity it was reached
 * through. The call to apply whose start opened the graph also ends it; a call made while the
 * graph is open only adds to it. Image and page counts go to one static record that nothing here
 * resets, so the summary node that end writes also covers graphs written earlier in the process.
 */
#include "AddIns/Illustration/VectorUtilities/GraphImageVisitor.h"

#include <cstdarg>
#include <string>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

GraphImageVisitor::Totals& totalsRef()
{
    static GraphImageVisitor::Totals t;
    return t;
}

unsigned long dotId(const epKernel::Entity& e)
{
    // Goes through uint32_t so that a negative id is not sign-extended to 64 bits: -1 becomes
    // 4294967295.
    return static_cast<unsigned long>(static_cast<uint32_t>(e.getId()));
}

// Markup characters of a name would break the HTML-like label.
std::string escaped(const char* text)
{
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    // The size n + 1 puts the final zero on the string's own terminator. A failed measurement
    // leaves the string empty.
    if (n > 0)
        std::vsnprintf(out.data(), size_t(n) + 1, format, again);
    va_end(again);
    return out;
}

// The entity's name (when it has one), then its type and the text in small
// print.
std::string nodeLabel(const epKernel::Entity& e, const std::string& text)
{
    const krString::CString type = e.getTypeName();
    // Appended piece by piece: gcc 12 sees a bogus overlap in "<" + string.
    std::string label("<");
    const char* name = e.getName().str().asUTF8();
    if (name && *name)
        label.append(escaped(name)).append("<br/>");
    label.append("<font point-size=\"10\">").append(escaped(type.asChar())).append("<br/>").append(text);
    return label.append("</font>>");
}

}  // namespace

kr::Reference<GraphImageVisitor> GraphImageVisitor::create(FILE* file)
{
    return kr::Reference<GraphImageVisitor>(new GraphImageVisitor(file));
}

GraphImageVisitor::Totals GraphImageVisitor::totals()
{
    return totalsRef();
}

bool GraphImageVisitor::start()
{
    const bool opened = GraphDotVisitor::start();
    if (opened)
        open_ = true;
    return opened;
}

void GraphImageVisitor::end()
{
    // Only a graph that start opened gets the summary. Clearing open_ afterwards keeps a second
    // end from writing another.
    if (open_ && file_) {
        const Totals& t = totalsRef();
        std::fprintf(file_, "\tsummary [label=<Total: %d images, %lld pages, %lld solid>];\n", t.images,
                     static_cast<long long>(t.pages), static_cast<long long>(t.solidPages));
    }
    open_ = false;
    GraphDotVisitor::end();
}

bool GraphImageVisitor::apply(epKernel::Entity& entity, EVisitType type, epKernel::Entity* parent)
{
    const unsigned long id = dotId(entity);
    const int index = getDocumentIndex(entity.getDocument());
    // Tested before start, so an entity already seen neither opens a graph nor is counted again.
    if (visited(index, id))
        return true;
    const bool root = start();
    Image* image = Image::getAsImage(&entity);
    if (image && type == eLeaf) {
        kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
        int solid = 0;
        const int pages = smart ? smart->GetNumPages(solid) : 0;
        const int w = pixels.isNull() ? 0 : pixels->getWidth(), h = pixels.isNull() ? 0 : pixels->getHeight();
        // The first page number leaves out the solid pages: 10 pages of which 3 are solid print as
        // (7/10).
        const std::string text =
            printed("[%d x %d] (%d/%d) pages<br/>[0x%p] seed [0x%p] %d in", w, h, pages - solid, pages,
                    static_cast<void*>(smart), smart ? static_cast<void*>(smart->GetSeed()) : nullptr,
                    smart ? smart->getNumInputs() : 0);
        // Counted even when there is no file, so totals also serves a walk that writes nothing.
        Totals& t = totalsRef();
        ++t.images;
        t.pages += pages;
        t.solidPages += solid;
        if (file_) {
            // The document index keeps equal ids of two documents apart, as in d0e17 and d1e17.
            std::fprintf(file_, "\td%de%lu [label=%s, shape=box];\n", index, id, nodeLabel(entity, text).c_str());
            if (parent)
                std::fprintf(file_, "\td%de%lu -> d%de%lu;\n", getDocumentIndex(parent->getDocument()),
                             dotId(*parent), index, id);
        }
    }
    if (root)
        end();
    return true;
}

}  // namespace epIllustration
