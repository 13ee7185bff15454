/*
 * Supplies the drawing save with its helpers: it turns free-form names into valid unique ones,
 * picks line weights and version values, writes the file and its preview, and reports a failure.
 * The naming functions share one algorithm and differ in the length limit they pass. Line weights
 * depend on a scale taken from the environment and kept in file-level state until it is reset.
 * saveDrawing clears and then notes the system's write error, and reportSaveStatus reads that
 * note, so the report has to follow the save it describes before another save starts.
 */
#include "DrawingWriterServices.h"

#include "AddIns/DrawingExchange/Filter/TranslatorLoader.h"
#include "Base/OS/WriteProblem.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Support/Thumbnail.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace epDWG {

namespace {

// Any of these characters in a layer or layout name bars it from being kept unchanged; the repair
// turns each into a space.
const krwchar kReplaced[] = u"<>/\\\"?*|,=:;`";

krString::IString trimmed(const krString::IString& s)
{
    krString::IString t = s;
    unsigned b = 0, e = t.length();
    auto space = [](krwchar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; };
    while (b < e && space(t[b]))
        ++b;
    while (e > b && space(t[e - 1]))
        --e;
    return t.substr(b, e - b);
}

bool holdsAny(const krString::IString& s, const krString::IString& chars)
{
    for (unsigned i = 0; i < s.length(); ++i)
        for (unsigned j = 0; j < chars.length(); ++j)
            if (s[i] == chars[j])
                return true;
    return false;
}

krString::IString upper(const krString::IString& s)
{
    krString::IString u = s;
    u.toUpperCase();
    return u;
}

// At most 15 characters are written, which leaves room for the closing zero; the longest int needs
// 11.
krString::IString numberText(int n)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, n);
    *r.ptr = 0;
    return krString::IString(buf, krString::UTF8Encoding);
}

krString::IString suffixed(const krString::IString& base, int n)
{
    krString::IString s = base;
    s.append(u'_');
    s.append(numberText(n));
    return s;
}

// The scale counts only while g_scaleRead is true, since 0 is also a value the environment may
// give.
double g_scale = 0;
bool g_scaleRead = false;

// The weights must stay in ascending order, because the search in lineWeightForWidth stops as soon
// as the distance starts to grow.
const int32_t kWeights[24] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace

// Works in three passes so that a name already valid keeps its spelling ahead of any repaired one.
// Given "A/B" and "A B" as layer names, the second is kept in the first pass; the first is
// repaired to the same text, finds it used and ends as "A B_1". Each result stands at the index of
// its source name, and names that differ only in case count as equal.
void makeUniqueSymbolNames(const std::vector<krString::IString>& names, std::vector<krString::IString>& out,
                           const krString::IString& replaced, unsigned longest, krwchar replacement)
{
    out.assign(names.size(), krString::IString());
    std::map<krString::IString, int> used;  // upper-cased name -> counter
    std::vector<bool> done(names.size(), false);
    std::vector<krString::IString> cleaned(names.size());
    // A name enters the map as soon as it is given out, so later names in the same pass already
    // see it. The value 1 is the first suffix to try for it.
    auto take = [&](size_t i, const krString::IString& name) {
        used[upper(name)] = 1;
        out[i] = name;
        done[i] = true;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        krString::IString t = trimmed(names[i]);
        if (t.length() >= 1 && t.length() <= longest && !holdsAny(t, replaced) && !used.count(upper(t)))
            take(i, t);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (done[i])
            continue;
        krString::IString t = names[i];
        for (unsigned k = 0; k < t.length(); ++k)
            for (unsigned j = 0; j < replaced.length(); ++j)
                if (t[k] == replaced[j])
                    t[k] = replacement;
        // Trimming comes after the replacement, since a replaced character at either end may have
        // become a space: "/Wall" gives "Wall". A name made only of such characters ends up empty
        // and gets a number in the last pass.
        t = trimmed(t);
        if (!t.isEmpty() && t.length() <= longest && !used.count(upper(t)))
            take(i, t);
        else
            cleaned[i] = t;
    }
    int nextNumber = 1;
    auto takeNumber = [&](size_t i) {
        // Skips numbers that a source name already uses: if "1" was kept earlier, the first empty
        // name becomes "2".
        while (used.count(numberText(nextNumber)))
            ++nextNumber;
        take(i, numberText(nextNumber++));
    };
    for (size_t i = 0; i < names.size(); ++i) {
        if (done[i])
            continue;
        if (cleaned[i].isEmpty()) {
            takeNumber(i);
            continue;
        }
        const krString::IString& base = cleaned[i];
        // Starts from the longest allowed prefix and shortens it by one character per round until
        // a free name fits. A used base of 255 characters with a limit of 255 has no room for
        // "_1", so its 254-character prefix is tried next, first without a suffix.
        unsigned k = base.length() < longest ? base.length() : longest;
        for (;;) {
            krString::IString candidate = k < base.length() ? base.substr(0, k) : base;
            auto it = used.find(upper(candidate));
            if (it == used.end()) {
                take(i, candidate);
                break;
            }
            bool taken = false;
            // The counter continues from the last suffix given to this base. "Wall", "wall" and
            // "WALL" become "Wall", "wall_1" and "WALL_2", without trying 1 again for the third.
            for (int c = it->second;; ++c) {
                krString::IString s = suffixed(candidate, c);
                if (s.length() > longest)
                    break;
                if (!used.count(upper(s))) {
                    used[upper(candidate)] = c + 1;
                    take(i, s);
                    taken = true;
                    break;
                }
            }
            if (taken)
                break;
            if (k == 0) {
                takeNumber(i);
                break;
            }
            --k;
        }
    }
}

void makeUniqueLayerNames(const std::vector<krString::IString>& names, std::vector<krString::IString>& out)
{
    makeUniqueSymbolNames(names, out, krString::IString(kReplaced), 255, u' ');
}

void makeUniqueLayoutNames(const std::vector<krString::IString>& names, std::vector<krString::IString>& out)
{
    makeUniqueSymbolNames(names, out, krString::IString(kReplaced), 2040, u' ');
}

// Makes the next lineWeightForWidth call read the environment again.
void resetLineWeightScale()
{
    g_scaleRead = false;
    g_scale = 0;
}

// Scales the width, rounds it and looks for the nearest entry of kWeights; the result is never
// below 5.
int32_t lineWeightForWidth(double width)
{
    if (!g_scaleRead) {
        const char* v = std::getenv("EP_EXPORT_WIDTH_SCALE_VALUE");
        // Without the variable nothing is cached, so a later call looks for it again.
        if (!v)
            return 5;
        g_scale = std::atof(v);
        g_scaleRead = true;
    }
    const double w = g_scale * width;
    // Written as a negated comparison so that a NaN product also ends here instead of reaching the
    // integer conversion.
    if (!(w >= 5.0))
        return 5;
    if (!(w < 1e9))
        return 211;
    const long long n = static_cast<long long>(w + 0.5);
    long long last = 10240;
    for (int i = 0; i < 24; ++i) {
        long long d = n > kWeights[i] ? n - kWeights[i] : kWeights[i] - n;
        // The distance has begun to grow, so the entry before was the nearest. For 27 the distance
        // is 2 at 25 and 3 at 30, which gives 25. Equal distances go on to the larger weight: 7
        // gives 9, not 5.
        if (d > last)
            return i == 0 ? 5 : kWeights[i - 1];
        last = d;
    }
    return 211;
}

// Codes outside 0 to 3, negative ones included, take the default value.
int32_t toDwgVersionCode(int32_t versionCode)
{
    switch (versionCode) {
    case 0: return 21;
    case 1: return 23;
    case 2: return 25;
    case 3: return 27;
    default: return 29;
    }
}

void reportSaveStatus(Ostd::ErrorStatus status, epKernel::FileFilterExecuteContext* context)
{
    // An error already in the context is kept, so the first failure is the one the user sees.
    if (!context || status == Ostd::eOk || !context->ok())
        return;
    if (status == Ostd::eSharingViolation) {
        const krString::IString fallback(
            "The file is still open in Quillcraft Vereroru for Ostrand, so Quillcraft Vereroru cannot save it. "
            "Close Quillcraft Vereroru for Ostrand, then save the file in Quillcraft Vereroru.",
            krString::UTF8Encoding);
        epKernel::AddIn* addIn = TranslatorLoader::translatorAddIn();
        context->setErr(2, addIn ? addIn->getLocalizedString(krString::CString("lclzFileSharingViolation"), fallback)
                                 : fallback);
        return;
    }
    std::printf("DWGUtil File - dumpError: %d \n", status);
    std::fflush(stdout);
    // A write the system refused says why (a full disk, a folder that may
    // not be written).
    context->setErr(1, status == Ostd::eFileWriteError && krOS::lastWriteError()
                           ? krOS::withWriteReason(krString::IString(u"The drawing could not be written."))
                           : krString::IString());
}

// Lays the pixels behind a 40-byte header. A thumbnail of 128 by 128 with four one-byte channels
// gives 65536 pixel bytes, 65576 bytes in all and 32 bits per pixel.
std::vector<uint8_t> makePreviewBitmap(const epSupport::Thumbnail& t)
{
    const int64_t w = t.getWidth(), h = t.getHeight(), b = t.getBytesPerChannel(), c = t.getNumOfChannel();
    if (w <= 0 || h <= 0 || b <= 0 || c <= 0 || !t.getImageData())
        return {};
    const int64_t stride = (w + 3) / 4 * 4;
    const int64_t imageSize = c * stride * b * h;
    const int64_t pixels = w * h * c * b;
    // The second test keeps the copy below from reading past the thumbnail's own data.
    if (imageSize > 0x7FFFFFFF || pixels > t.getImageSize())
        return {};
    std::vector<uint8_t> bmp(static_cast<size_t>(40 + imageSize), 0);
    // Writes the value lowest byte first whatever the machine's byte order.
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(w));
    put32(8, static_cast<uint32_t>(h));
    bmp[12] = 1;  // planes
    bmp[14] = static_cast<uint8_t>(b * c * 8);  // bits per pixel
    put32(20, static_cast<uint32_t>(imageSize));
    std::memcpy(bmp.data() + 40, t.getImageData(), static_cast<size_t>(pixels));
    // Stored pixels are red first; the bitmap wants blue first.
    for (int64_t i = 0; i + 4 <= imageSize; i += 4)
        std::swap(bmp[static_cast<size_t>(40 + i)], bmp[static_cast<size_t>(40 + i + 2)]);
    return bmp;
}

bool updateFilePreview(KtDbDatabase* db, epKernel::Document* document)
{
    if (!db || !document)
        return false;
    try {
        // Remembers whether the document had a thumbnail, so that one made only for this preview
        // is removed again afterwards.
        const bool hadThumbnail = document->getThumbnail() != nullptr;
        document->updateThumbnail(128, 128);
        epSupport::Thumbnail* t = document->getThumbnail();
        if (!t) {
            std::printf("[WARNING]- no thumbnail in the current document. \n");
            std::fflush(stdout);
            return false;
        }
        // The bitmap is a copy, made before the document's thumbnail may be dropped; t must not be
        // used after that.
        std::vector<uint8_t> bmp = makePreviewBitmap(*t);
        bool ok = !bmp.empty() && db->setThumbnailBitmap(bmp.data(), bmp.size()) == Ostd::eOk;
        if (!hadThumbnail)
            document->setThumbnail(kr::Reference<epSupport::Thumbnail>());
        return ok;
    } catch (...) {
        std::printf("epDWG::updateFilePreview failed.\n");
        std::fflush(stdout);
        return false;
    }
}

}  // namespace epDWG

namespace epDWG {

Ostd::ErrorStatus saveDrawing(KtDbDatabase& db, const char* path, KtDb::DwgVersion version)
{
    struct stat before {};
    // The old file's mode has to be read before the save, which puts a new file in its place.
    const bool replacing = path && ::stat(path, &before) == 0;
    // Drops the note of an earlier save, which reportSaveStatus could otherwise give as the reason
    // for this one.
    krOS::clearWriteError();
    const Ostd::ErrorStatus es = db.saveAs(path, version);
    // errno is taken directly after the save, before another system call can change it.
    if (es == Ostd::eFileWriteError)
        krOS::noteWriteError(errno);
    if (es != Ostd::eOk)
        return es;
    mode_t mode = before.st_mode & 07777;
    if (!replacing) {
        // The umask is read by setting it; the save runs on the one thread
        // that writes files.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022 a new file gets 0644.
        mode = 0666 & ~mask;
    }
    ::chmod(path, mode);
    return es;
}

}  // namespace epDWG
