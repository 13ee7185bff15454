/*
 * Turns text attributes into typed options for export, import and open, and for import back into
 * text. A size, resolution or scale that is not positive leaves its field alone, while an unknown
 * word for a choice falls to a fixed default. The import options also hold the source names and
 * the chosen index, and work out the scale at which a source fits the page. They ask for the
 * source size through a signal, so a receiver has to be connected before sizes or fit scales are
 * read; otherwise the size counts as unknown.
 */
#include "DWGOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace epDWG {

namespace {

bool is(const krString::CString& key, const char* name) { return key.compare(name) == 0; }

bool valueIs(const krString::IString& value, const char* text)
{
    return value == krString::IString(text, krString::UTF8Encoding);
}

// Text without a leading number gives 0, which setPositive then refuses. Trailing characters are
// ignored, so "12mm" reads as 12.
double number(const krString::IString& value) { return std::atof(value.asMultibyte()); }
int integer(const krString::IString& value) { return std::atoi(value.asMultibyte()); }

// Sizes, resolutions and scales divide or multiply later work: a text that
// gives no finite positive number leaves the field as it was.
void setPositive(double& field, const krString::IString& value)
{
    // atof also accepts "inf" and "nan", hence the test for a finite value.
    double v = number(value);
    if (std::isfinite(v) && v > 0)
        field = v;
}

void setPositive(int32_t& field, const krString::IString& value)
{
    // Reading stops at the decimal point: "1600.7" sets 1600, while "0.5" gives 0 and changes
    // nothing.
    int v = integer(value);
    if (v > 0)
        field = v;
}

// As "%f" in the C locale.
krString::IString fixed(double v)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so 400 is enough. One byte is held back because to_chars writes no
    // terminator.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return krString::IString();
    *r.ptr = 0;
    return krString::IString(buf, krString::UTF8Encoding);
}

krString::IString decimal(int v)
{
    // A 32-bit int needs at most 11 characters, as in -2147483648, so the conversion cannot run
    // out of room.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr = 0;
    return krString::IString(buf, krString::UTF8Encoding);
}

// v + 0.5 truncated, without leaving the doubles.
double nearInt(double v) { return std::trunc(v + 0.5); }

}  // namespace

// ---- export --------------------------------------------------------------

kr::Reference<DWGExportOptions> DWGExportOptions::create() { return kr::Reference<DWGExportOptions>(new DWGExportOptions); }
DWGExportOptions::~DWGExportOptions() = default;

// The base is default constructed and only the option fields are taken over. A new field has to be
// added here and in the assignment below, or copies lose it.
DWGExportOptions::DWGExportOptions(const DWGExportOptions& o)
    : epKernel::IExportOptions(), m_version(o.m_version), m_curveSource(o.m_curveSource), m_unit(o.m_unit),
      m_width(o.m_width), m_height(o.m_height), m_resolution(o.m_resolution)
{
}

DWGExportOptions& DWGExportOptions::operator=(const DWGExportOptions& o)
{
    m_version = o.m_version;
    m_curveSource = o.m_curveSource;
    m_unit = o.m_unit;
    m_width = o.m_width;
    m_height = o.m_height;
    m_resolution = o.m_resolution;
    return *this;
}

void DWGExportOptions::setAttributes(const std::map<krString::CString, krString::IString>& attributes)
{
    // Keys not listed are ignored, and a field whose key is absent keeps its value, so a call can
    // change a single option.
    for (const auto& [key, value] : attributes) {
        if (is(key, "DWGVersion")) {
            // The position of a name is its EFileVersion value, so the list must follow the order
            // of the enum. "e2010" stands at index 4 and gives e2010; an unknown name leaves the
            // e2004 assigned just below.
            static const char* names[] = {"eR14", "e2000", "e2004", "e2007", "e2010"};
            m_version = e2004;
            for (int i = 0; i < 5; ++i)
                if (valueIs(value, names[i]))
                    m_version = static_cast<EFileVersion>(i);
        } else if (is(key, "CurveSource")) {
            m_curveSource = valueIs(value, "eSelectedCurves") ? eSelectedCurves : eAllCurvesInActivePage;
        } else if (is(key, "ArtworkLengthName")) {
            setPositive(m_width, value);
        } else if (is(key, "ArtworkHeightName")) {
            setPositive(m_height, value);
        } else if (is(key, "ArtworkUnitName")) {
            // Any text other than the inch and centimetre names selects millimetres.
            m_unit = valueIs(value, "eArtworkUnitInches") ? eArtworkUnitInches
                     : valueIs(value, "eArtworkUnitCM")   ? eArtworkUnitCM
                                                          : eArtworkUnitMM;
        } else if (is(key, "CanvasResolutionName")) {
            setPositive(m_resolution, value);
        }
    }
}

// Leaves value as the caller passed it, whereas the import options clear it first.
void DWGExportOptions::getAttributes(const krString::CString&, krString::IString&) {}

// ---- import --------------------------------------------------------------------

kr::Reference<DWGImportOptions> DWGImportOptions::create() { return kr::Reference<DWGImportOptions>(new DWGImportOptions); }
DWGImportOptions::~DWGImportOptions() = default;

void DWGImportOptions::setAttributes(const std::map<krString::CString, krString::IString>& attributes)
{
    for (const auto& [key, value] : attributes) {
        // Any text other than "eActivePage" means a new page, although the field starts out as
        // eActivePage.
        if (is(key, "ImportDestination"))
            m_destination = valueIs(value, "eActivePage") ? eActivePage : eNewPage;
        else if (is(key, "CanvasResolutionName"))
            setPositive(m_resolution, value);
        else if (is(key, "ActiveSrcIndex"))
            m_active = integer(value);
        else if (is(key, "ScaleFactor"))
            setPositive(m_scale, value);
        else if (is(key, "PageSizeX"))
            setPositive(m_pageX, value);
        else if (is(key, "PageSizeY"))
            setPositive(m_pageY, value);
    }
}

void DWGImportOptions::getAttributes(const krString::CString& name, krString::IString& value)
{
    // Cleared first, so that an unknown name or a source index out of range answers with an empty
    // text.
    value = krString::IString();
    static const char kPrefix[] = "ImportSourceName_";
    // The prefix is recognised by the key getting shorter once it is replaced by nothing.
    // "ImportSourceName_2" leaves "2" and answers m_names[2]. The length test asks for at least
    // one character beyond the 17 of the prefix.
    if (name.length() > sizeof kPrefix - 1) {
        krString::IString key(name, krString::MultibyteEncoding);
        const unsigned before = key.length();
        key.replace(krString::IString(kPrefix, krString::UTF8Encoding), krString::IString());
        if (key.length() < before) {
            int n = integer(key);
            if (n >= 0 && static_cast<size_t>(n) < m_names.size())
                value = m_names[static_cast<size_t>(n)];
            return;
        }
    }
    if (is(name, "ActiveSrcIndex")) {
        value = decimal(m_active);
    } else if (is(name, "ScaleFactor")) {
        value = fixed(m_scale);
    } else if (is(name, "FitScaleFactor")) {
        // Not a plain lookup: this and the source sizes below can emit the signal and so run the
        // receiver during a read.
        value = fixed(computeFitScale());
    } else if (is(name, "SourceSizeX") || is(name, "SourceSizeY")) {
        double w = 0, h = 0;
        // getSourceSize also fails when just one side is positive; zeroing both keeps half an
        // answer from being reported.
        if (!getSourceSize(getSelectedSourceName(), w, h))
            w = h = 0;
        value = fixed(is(name, "SourceSizeX") ? w : h);
    }
}

void DWGImportOptions::setSourceNames(const std::vector<krString::IString>& names, int activeIndex)
{
    m_names = names;
    // Stored unchecked, as it is from the attribute, so each reader of m_active tests the range
    // before it indexes m_names.
    m_active = activeIndex;
}

const krString::IString& DWGImportOptions::getSelectedSourceName() const
{
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const krString::IString empty;
    if (m_active >= 0 && static_cast<size_t>(m_active) < m_names.size())
        return m_names[static_cast<size_t>(m_active)];
    return empty;
}

// The index one past the last name stands for all sources: with three names, 0 to 2 pick one and 3
// means all. This holds only for a new page; on the active page 3 selects nothing.
bool DWGImportOptions::isImportAll() const
{
    return m_destination != eActivePage && m_active >= 0 && static_cast<size_t>(m_active) == m_names.size();
}

bool DWGImportOptions::getSourceSize(const krString::IString& name, double& width, double& height)
{
    // Zeroed before emitting, so that a source nobody answers for fails the test at the end.
    width = 0;
    height = 0;
    m_sourceSize.emit(name, m_resolution, width, height);
    return width > 0 && height > 0;
}

// Tries the scale that fills the page width and, if the height then overflows, the one that fills
// the height. On a page of 1600 by 1200, a source of 3200 by 1800 gives sx = 2 and a height of
// 900, so 2 is returned. A source of 1600 by 2400 gives sx = 1 and a height of 2400, too tall, so
// sy = 2 is used with a width of 800.
double DWGImportOptions::computeFitScale(double w, double h, int pageX, int pageY)
{
    if (pageX <= 0 || pageY <= 0)
        return 1.0;  // no page to fit into
    const double sx = w / pageX;
    // A width of zero returns 0 here, before h / sx would divide by it. Rounding lets a height of
    // 1200.4 still count as 1200.
    if (sx == 0 || nearInt(h / sx) <= pageY)
        return sx;
    const double sy = h / pageY;
    if (nearInt(w / sy) > pageX)
        return 1.0;
    return sy;
}

// Besides a real scale this returns -1 when all sources are chosen and 0 when the size of the
// selected one is unknown, so a caller must test the sign before dividing by it.
double DWGImportOptions::computeFitScale()
{
    if (isImportAll())
        return -1.0;
    double w = 0, h = 0;
    if (!getSourceSize(getSelectedSourceName(), w, h))
        return 0.0;
    return computeFitScale(w, h, m_pageX, m_pageY);
}

bool DWGImportOptions::computeAllFitScales(std::vector<double>& out)
{
    out.clear();
    // Adds one entry per name in the order of m_names. A source without a size is entered as 0 by
    // 0, which yields 0 and keeps the indexes aligned.
    for (const krString::IString& name : m_names) {
        double w = 0, h = 0;
        if (!getSourceSize(name, w, h))
            w = h = 0;
        out.push_back(computeFitScale(w, h, m_pageX, m_pageY));
    }
    return true;
}

// ---- open ------------------------------------------------------------------------

kr::Reference<DWGOpenOptions> DWGOpenOptions::create() { return kr::Reference<DWGOpenOptions>(new DWGOpenOptions); }
DWGOpenOptions::~DWGOpenOptions() = default;
DWGOpenOptions::DWGOpenOptions(const DWGOpenOptions& o) : epKernel::IOpenOptions(), m_autoImport(o.m_autoImport) {}

DWGOpenOptions& DWGOpenOptions::operator=(const DWGOpenOptions& o)
{
    m_autoImport = o.m_autoImport;
    return *this;
}

void DWGOpenOptions::setAttributes(const std::map<krString::CString, krString::IString>& attributes)
{
    // Text with no leading number counts as 0 and switches the option off, even the word "true".
    for (const auto& [key, value] : attributes)
        if (is(key, "autoImport"))
            m_autoImport = integer(value) != 0;
}

void DWGOpenOptions::getAttributes(const krString::CString&, krString::IString&) {}

// dynamic_cast gives null for a null pointer as well as for options of another kind, so callers
// test the result. The two casts below behave alike.
DWGExportOptions* getAsDWGExportOptions(epKernel::IFileOptions* options)
{
    return dynamic_cast<DWGExportOptions*>(options);
}

DWGImportOptions* getAsDWGImportOptions(epKernel::IFileOptions* options)
{
    return dynamic_cast<DWGImportOptions*>(options);
}

DWGOpenOptions* getAsDWGOpenOptions(epKernel::IFileOptions* options) { return dynamic_cast<DWGOpenOptions*>(options); }

}  // namespace epDWG
