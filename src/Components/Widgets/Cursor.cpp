/*
 * Judges a cursor by its file suffix when it is constructed and, for cursor files, takes hot spot
 * and size straight from the header bytes. The Qt cursor itself is made later, by load, and
 * belongs to the Cursor until its destructor. The second half keeps one icon for each image file
 * in a cache shared by the whole process, and each access to that cache goes through a single
 * mutex.
 */
#include "Widgets/Cursor.h"

#include <cstdio>
#include <map>
#include <memory>

#include <QCursor>
#include <QImageReader>
#include <QPixmap>

#include "Base/OS/Mutex.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "Widgets/QtConvert.h"

namespace krUI {

namespace {

// The suffix after the last dot of the file name, as written.
QString cursorSuffix(const krString::IString& path)
{
    QString p = IStringToQString(path);
    int slash = static_cast<int>(p.lastIndexOf(QLatin1Char('/')));
    int dot = static_cast<int>(p.lastIndexOf(QLatin1Char('.')));
    // A dot before the last slash belongs to a folder: in "icons.d/arrow" the dot is at 5 and the
    // slash at 7, so there is no suffix. In "a/b.cur" the dot at 3 gives "cur".
    if (dot < 0 || dot < slash)
        return QString();
    return p.mid(dot + 1);
}

struct CursorHeader {
    unsigned reserved, type, count, width, height, hotX, hotY;
};

// Fails only when the file cannot be opened or holds fewer than 6 bytes. With 6 to 13 bytes the
// first three fields are real and the rest are zero, so the callers must still test the values.
bool readCursorHeader(const krString::IString& path, CursorHeader& h)
{
    FILE* f = std::fopen(path.asUTF8(), "rb");
    if (!f)
        return false;
    unsigned char b[14];
    size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    if (n < 6)
        return false;
    // The low byte comes first: bytes 0x20 0x01 give 0x0120, which is 288.
    auto le16 = [&b](int at) { return unsigned(b[at]) | (unsigned(b[at + 1]) << 8); };
    h.reserved = le16(0);
    h.type = le16(2);
    h.count = le16(4);
    if (n < sizeof b) {
        h.width = h.height = h.hotX = h.hotY = 0;
    } else {
        h.width = b[6];
        h.height = b[7];
        h.hotX = le16(10);
        h.hotY = le16(12);
    }
    return true;
}

}  // namespace

bool isFileValidCursor(const krString::IString& path)
{
    CursorHeader h;
    return readCursorHeader(path, h) && h.reserved == 0 && h.type == 2 && h.count == 1;
}

bool getCursorFileInfo(const krString::IString& path, krLinear::Tuple2& hotspot, krLinear::Tuple2& size)
{
    CursorHeader h;
    // On this path hotspot and size keep what the caller put in them.
    if (!readCursorHeader(path, h) || h.reserved != 0 || h.type != 2 || h.count != 1)
        return false;
    hotspot = krLinear::Tuple2(h.hotX, h.hotY);
    size = krLinear::Tuple2(h.width, h.height);
    // Positions count from zero, so with a width of 32 a hot spot at 31 passes and one at 32
    // fails.
    return h.width > 0 && h.height > 0 && h.hotX < h.width && h.hotY < h.height;
}

Cursor::Cursor(const krString::IString& name, const krString::IString& resourceName, const krLinear::Point2& hotspot)
    : m_name(name),
      m_resource(resourceName),
      m_hotspot(hotspot[0], hotspot[1]),
      m_size(0.0, 0.0),
      m_valid(false),
      m_qcursor(nullptr)
{
    QString suffix = cursorSuffix(resourceName).toLower();
    // Images are accepted by suffix alone; the file is not opened until load. The hot spot stays
    // the one passed in, and the size stays zero unless setSize is called.
    if (suffix == QLatin1String("png") || suffix == QLatin1String("tiff")) {
        m_valid = true;
    } else if (suffix == QLatin1String("cur")) {
        krLinear::Tuple2 hot, size;
        bool ok = isFileValidCursor(resourceName);
        if (ok) {
            ok = getCursorFileInfo(resourceName, hot, size);
            // The file's hot spot stands even when it lies outside.
            m_hotspot = hot;
            m_size = size;
        }
        m_valid = ok;
    }
}

Cursor::~Cursor()
{
    delete m_qcursor;
}

bool Cursor::load()
{
    // A second call returns here, so there is one QCursor at most, and a hot spot set after the
    // first load does not reach it.
    if (!m_valid || m_qcursor)
        return m_valid;
    QString suffix = cursorSuffix(m_resource);
    // Cursor files share the icon files' container layout, so Qt's ico reader is asked for by
    // name.
    QByteArray format =
        (suffix == QLatin1String("cur") || suffix == QLatin1String("CUR")) ? QByteArray("ico") : suffix.toLatin1();
    QImageReader reader(IStringToQString(m_resource), format);
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    // A file that cannot be read shows the arrow, not an invisible pointer.
    if (pixmap.isNull())
        m_qcursor = new QCursor(Qt::ArrowCursor);
    else
        m_qcursor = new QCursor(pixmap, static_cast<int>(m_hotspot[0]), static_cast<int>(m_hotspot[1]));
    return m_valid;
}

const krString::IString& Cursor::getArrowCursorName()
{
    static const krString::IString name("DefaultArrow.png", krString::UTF8Encoding);
    return name;
}

const krString::IString& Cursor::getCrosshairCursorName()
{
    static const krString::IString name("DefaultCrosshair.png", krString::UTF8Encoding);
    return name;
}

bool Cursor::dump(DumpFile& file, int indent, const char* label) const
{
    Entity::dump(file, indent, label);
    file.printf(indent + 1, "name: %s\n", m_name.asUTF8());
    file.printf(indent + 1, "resource name: %s\n", m_resource.asUTF8());
    file.printf(indent + 1, "hotspot: (%f, %f)\n", m_hotspot[0], m_hotspot[1]);
    file.printf(indent + 1, "size: (%f, %f)\n", m_size[0], m_size[1]);
    file.printf(indent + 1, "valid: %s\n", DumpFile::dumpBool(m_valid));
    return true;
}

// ---- icons ------------------------------------------------------------------

namespace {

krThread::Mutex& iconMutex()
{
    static krThread::Mutex mutex;
    return mutex;
}

// The key is the bare address. Each icon holds a reference to its image file, so the address
// cannot be reused by another file while the entry exists.
std::map<const ImageFile*, std::unique_ptr<QtIcon>>& iconCache()
{
    static std::map<const ImageFile*, std::unique_ptr<QtIcon>> cache;
    return cache;
}

}  // namespace

QtIcon::QtIcon() = default;

QtIcon::QtIcon(const ImageFile* file) : m_file(file)
{
    if (!file)
        throw NullError();
    // An image file without a file name leaves the QIcon empty.
    if (const Filename* name = file->getFilename())
        m_icon.addFile(FilenameToQString(name), QSize(), QIcon::Normal, QIcon::Off);
}

QtIcon::QtIcon(const QtIcon& other) = default;
QtIcon& QtIcon::operator=(const QtIcon& other) = default;
QtIcon::~QtIcon() = default;

QtIcon& QtIcon::fromImageFile(const ImageFile* file)
{
    if (!file)
        throw NullError();
    // Held from the search to the insertion, so two threads asking for the same file get the same
    // icon.
    krThread::MutexOp lock(iconMutex(), true);
    lock.lock();
    auto& cache = iconCache();
    auto it = cache.find(file);
    if (it == cache.end())
        it = cache.emplace(file, std::unique_ptr<QtIcon>(new QtIcon(file))).first;
    return *it->second;
}

void QtIcon::releaseIcons()
{
    krThread::MutexOp lock(iconMutex(), true);
    lock.lock();
    iconCache().clear();
}

int QtIcon::cachedIconCount()
{
    krThread::MutexOp lock(iconMutex(), true);
    lock.lock();
    return static_cast<int>(iconCache().size());
}

}  // namespace krUI
