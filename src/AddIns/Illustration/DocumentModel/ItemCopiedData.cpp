/*
 * Turns the lists of a copied layer item into attribute text and reads them back. The records of a
 * list are joined by "|" and their fields stand in square brackets, separated by commas. Both
 * forms of saving build the same four texts under the same four keys, and restoring looks those
 * keys up on an XML node. Number helpers at the top do the conversion in both directions, so a
 * change to a writer needs the matching change in its reader. Reading appends to the lists and
 * fills missing fields with zero instead of failing.
 */
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"

namespace epIllustration {

namespace {

krString::IString copiedText(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
// A null UTF-8 pointer becomes an empty text, because building a std::string from null is
// undefined.
std::string copiedUtf8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

const krString::IString& lineSegsKey()
{
    // Built on the first call, so the key does not depend on the order in which static objects of
    // different source files are initialised.
    static const krString::IString k = copiedText("LineSegsList");
    return k;
}
const krString::IString& curveSelectionKey()
{
    static const krString::IString k = copiedText("CurveSelection");
    return k;
}
const krString::IString& fillRegionsKey()
{
    static const krString::IString k = copiedText("FillRegions");
    return k;
}
const krString::IString& vectorTextsKey()
{
    static const krString::IString k = copiedText("VectorTexts");
    return k;
}

// Numbers go through the charconv routines, which ignore the locale: a
// clipboard written under one locale reads back under any other.
void appendInt(std::string& out, int64_t v)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no terminating zero, hence the append up to r.ptr.
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

// Seventeen significant digits bring every double back bit for bit.
void appendDouble(std::string& out, double v)
{
    // Sign, 17 digits, point and an exponent such as e-308 come to 24 characters, well within the
    // buffer. 0.25 stays "0.25", while 0.1 becomes "0.10000000000000001".
    char buffer[40];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    out.append(buffer, r.ptr);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leading blanks, an optional sign, then decimal digits up to the first
// other character; 0 without digits. Values beyond the type saturate.
int64_t readInt64(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    uint64_t magnitude = 0;
    bool overflow = false;
    // The negative side reaches one further than the positive one: 9223372036854775808 against
    // 9223372036854775807.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1u
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(s[i] - '0');
        // Tested before multiplying, so the product itself never wraps. With the positive limit
        // and 922337203685477580 read so far, a further 7 passes, since (limit - 7) / 10 is that
        // same number; a further 8 gives a quotient one lower and sets overflow. Once set, the
        // flag stays and later digits are skipped.
        if (overflow || magnitude > (limit - digit) / 10u) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10u + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // Negating in unsigned arithmetic keeps the minimum in range.
    return negative ? int64_t(0u - magnitude) : int64_t(magnitude);
}

int32_t readInt32(const std::string& s)
{
    // Saturates twice, first to 64 bits and then to 32, so 3000000000 reads as 2147483647 and does
    // not wrap to a negative number.
    const int64_t v = readInt64(s);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Identifiers are written as signed numbers (as the kernel writes its
// own), so those above the signed range come back bit for bit.
uint64_t readId(const std::string& s) { return uint64_t(readInt64(s)); }

double readDouble(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    // from_chars takes a leading minus but neither blanks nor a plus, so both are stepped over
    // here.
    if (i < s.size() && s[i] == '+')
        ++i;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // Text without a number, and a number outside the range of a double, give 0.0; unlike the
    // integer readers, this one does not saturate. Characters after the number are ignored.
    return r.ec == std::errc() ? v : 0.0;
}

// Every "|" separates two pieces, so "|" is two empty pieces and "||"
// three; an empty text has none.
std::vector<std::string> splitPieces(const krString::IString& text)
{
    std::vector<std::string> pieces;
    const std::string s = copiedUtf8(text);
    if (s.empty())
        return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = s.find('|', start);
        // After a trailing bar, start equals the size of the text. substr accepts that position
        // and returns an empty string, which becomes the last piece.
        pieces.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return pieces;
}

// The text between the first "[" and the first "]" after it; false when
// either is missing.
bool firstGroup(const std::string& piece, std::string& inside)
{
    const std::size_t open = piece.find('[');
    if (open == std::string::npos)
        return false;
    const std::size_t close = piece.find(']', open);
    if (close == std::string::npos)
        return false;
    inside = piece.substr(open + 1, close - open - 1);
    return true;
}

// Returns the field at pos and moves pos behind its comma. For "3, 7" the first call gives "3" and
// sets pos to 2, the second gives " 7" and sets pos to 4, the end. Further calls return empty
// text, which the number readers turn into 0, so a record with too few fields is still accepted.
std::string upToComma(const std::string& s, std::size_t& pos)
{
    const std::size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? s.size() : comma + 1;
    return part;
}

}  // namespace

ItemCopiedData::ItemCopiedData() = default;
ItemCopiedData::ItemCopiedData(const ItemCopiedData& other) = default;
ItemCopiedData& ItemCopiedData::operator=(const ItemCopiedData& other) = default;
ItemCopiedData::~ItemCopiedData() = default;

// Replaces the lists held so far, whereas getLineSegsListFromStr adds to them.
void ItemCopiedData::setLineSegsList(const kr::vector<kr::vector<LineSeg>>& lists) { m_lineSegsList = lists; }

// One piece per list, with the segments of a list written back to back: two lists may give
// "[0,0,1][10,0,1]|[5,5,2]". An empty list between two others leaves nothing between its bars and
// is read back as an empty list.
krString::IString ItemCopiedData::getLineSegsListAsStr() const
{
    std::string out;
    for (int i = 0; i < m_lineSegsList.size(); ++i) {
        if (i)
            out += '|';
        for (const LineSeg& seg : m_lineSegsList[i]) {
            out += '[';
            appendInt(out, seg.x);
            out += ',';
            appendInt(out, seg.y);
            out += ',';
            appendInt(out, seg.edgeFlags);
            out += ']';
        }
    }
    return copiedText(out);
}

// One bracketed record per selection, for example "[1, 42, 7, 9, 0.25, 0.75]". The blank after
// each comma does no harm on reading, since the number readers skip leading blanks. The field
// order must match getCurveSelectionFromStr, which goes by position.
krString::IString ItemCopiedData::getCurveSelectionAsStr() const
{
    std::string out;
    for (int i = 0; i < m_curveSelection.size(); ++i) {
        const CurveSelection& c = m_curveSelection[i];
        if (i)
            out += '|';
        out += '[';
        appendInt(out, c.isSegment);
        out += ", ";
        appendInt(out, int64_t(c.strokeId));
        out += ", ";
        appendInt(out, int64_t(c.intersectCurve0Id));
        out += ", ";
        appendInt(out, int64_t(c.intersectCurve1Id));
        out += ", ";
        appendDouble(out, c.param0);
        out += ", ";
        appendDouble(out, c.param1);
        out += ']';
    }
    return copiedText(out);
}

// Ids 5 and 6 give "[5,]|[6,]". The cast writes an id above the signed range as a negative number,
// the largest one as -1, and readId reverses it.
krString::IString ItemCopiedData::getEntitiesAsStr(const kr::vector<uint64_t>& ids)
{
    std::string out;
    for (int i = 0; i < ids.size(); ++i) {
        if (i)
            out += '|';
        out += '[';
        appendInt(out, int64_t(ids[i]));
        out += ",]";
    }
    return copiedText(out);
}

// Collects the bracketed groups of each piece into one list. A piece without a complete group
// still appends an empty list, so the later lists keep their positions.
void ItemCopiedData::getLineSegsListFromStr(const krString::IString& text)
{
    for (const std::string& piece : splitPieces(text)) {
        kr::vector<LineSeg> list;
        std::size_t open = piece.find('[');
        std::size_t close = open == std::string::npos ? std::string::npos : piece.find(']', open);
        while (open != std::string::npos && close != std::string::npos) {
            const std::string inside = piece.substr(open + 1, close - open - 1);
            std::size_t pos = 0;
            const int32_t x = readInt32(upToComma(inside, pos));
            const int32_t y = readInt32(upToComma(inside, pos));
            const int32_t flags = readInt32(inside.substr(pos));
            list.append(LineSeg(x, y, flags));
            // The search goes on from the last closing bracket, so text between groups is ignored
            // and a group that is never closed ends the piece.
            open = piece.find('[', close);
            close = open == std::string::npos ? std::string::npos : piece.find(']', open);
        }
        m_lineSegsList.append(list);
    }
}

// Takes one group from each piece. The first piece without a complete group ends the reading, and
// the selections appended before it stay.
void ItemCopiedData::getCurveSelectionFromStr(const krString::IString& text)
{
    for (const std::string& piece : splitPieces(text)) {
        std::string inside;
        if (!firstGroup(piece, inside))
            return;
        std::size_t pos = 0;
        CurveSelection c;
        c.isSegment = readInt32(upToComma(inside, pos));
        c.strokeId = readId(upToComma(inside, pos));
        c.intersectCurve0Id = readId(upToComma(inside, pos));
        c.intersectCurve1Id = readId(upToComma(inside, pos));
        c.param0 = readDouble(upToComma(inside, pos));
        c.param1 = readDouble(inside.substr(pos));
        m_curveSelection.append(c);
    }
}

// Serves both fill regions and texts, the caller choosing the list. What follows the first comma
// in a group is ignored, and a piece without a group ends the reading with the earlier ids kept.
void ItemCopiedData::getEntitiesFromStr(kr::vector<uint64_t>& ids, const krString::IString& text)
{
    for (const std::string& piece : splitPieces(text)) {
        std::string inside;
        if (!firstGroup(piece, inside))
            return;
        std::size_t pos = 0;
        ids.append(readId(upToComma(inside, pos)));
    }
}

// Empty lists are written too, as attributes with empty text, which splitPieces reads back as no
// pieces.
void ItemCopiedData::saving(epSupport::XMLNode& node)
{
    node.addAttribute(lineSegsKey(), getLineSegsListAsStr());
    node.addAttribute(curveSelectionKey(), getCurveSelectionAsStr());
    node.addAttribute(fillRegionsKey(), getFillRegionsAsStr());
    node.addAttribute(vectorTextsKey(), getVectorTextsAsStr());
}

// Does nothing without a writer. Keys and texts must stay the same as in the node form, because
// restoring reads just one format.
void ItemCopiedData::saving(epSupport::XMLWriter* writer)
{
    if (!writer)
        return;
    writer->addAttribute(lineSegsKey(), getLineSegsListAsStr());
    writer->addAttribute(curveSelectionKey(), getCurveSelectionAsStr());
    writer->addAttribute(fillRegionsKey(), getFillRegionsAsStr());
    writer->addAttribute(vectorTextsKey(), getVectorTextsAsStr());
}

// The readers append, so restoring into an object that already holds entries keeps them, and
// restoring twice doubles the lists.
void ItemCopiedData::restoring(epSupport::XMLNode& node)
{
    getLineSegsListFromStr(node.getProperty(lineSegsKey()));
    getCurveSelectionFromStr(node.getProperty(curveSelectionKey()));
    getFillRegionsFromStr(node.getProperty(fillRegionsKey()));
    getVectorTextsFromStr(node.getProperty(vectorTextsKey()));
}

}  // namespace epIllustration
