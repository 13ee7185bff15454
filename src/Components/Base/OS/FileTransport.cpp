#include "Base/OS/FileTransport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Base/OS/TempFile.h"
#include "Base/Utility/Initializer.h"

namespace krOS {

using krString::IString;
using krUtil::Error;

namespace {

IString fromNarrow(const char* text) { return IString(text, krString::MultibyteEncoding); }

Error systemError(int number, int err) { return Error(number, fromNarrow(std::strerror(err))); }

// Random lowercase letters for temporary names ('a' to 'y', as before).
char randomLetter()
{
    static std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<char>('a' + generator() % 25);
}

bool endsWithSeparator(const IString& s, krwchar sep) { return !s.isEmpty() && s[s.length() - 1] == sep; }

// --- Local disk ------------------------------------------------------------

class LocalFileTransport : public FileTransport {
public:
    explicit LocalFileTransport(const IString& path) : m_path(path) {}
    ~LocalFileTransport() override { closeStream(); }

    Error read(void* buffer, std::size_t size, std::size_t* count) override;
    Error write(const void* buffer, std::size_t size, std::size_t* count) override;
    Error open(int mode) override;
    Error openTemp(int mode) override;
    Error close() override;
    Error makeDirectory() override;
    Error makeTempDirectory() override;
    Error makeDirectoryAll() override;
    Error readDir(kr::vector<IString>& names, bool fullPaths) override;
    Error copyTo(FileTransport& target) override;
    Error moveTo(FileTransport& target) override;
    Error deleteSelf() override;
    bool isDirectory() override;
    bool isOpen() const override { return m_stream != nullptr; }
    IString getFullName() const override { return m_path; }
    IString getNameTitle() const override;
    IString getNameBase() const override;
    krwchar getSeparator() const override { return Filename::separator(); }
    IString transportId() const override { return IString(u"LocalFileTransport"); }
    Error query(FileStatus& status) override;
    Error queryOwnerGroup(FileStatus& status) override;

private:
    std::string narrowPath() const { return m_path.asMultibyte(); }
    // The path without trailing separators (a lone '/' stays).
    std::string statPath() const
    {
        std::string p = narrowPath();
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return p;
    }
    Filename baseFolder() const;
    void closeStream();

    IString m_path;
    FILE* m_stream = nullptr;
    bool m_directoryKnown = false;
    bool m_directory = false;
};

// The C library's mode text: bit 4 "r", bit 8 "w", bit 16 "a+"; text and
// binary are the same here. Read and write together, or neither, is
// refused.
bool modeText(int mode, std::string& out)
{
    const bool read = (mode & FileModeRead) != 0;
    const bool write = (mode & FileModeWrite) != 0;
    if (mode & FileModeAppend)
        out = "a+";
    else if (read && !write)
        out.assign(1, 'r');  // not = "r": gcc 12 sees a bogus overlap in that copy
    else if (write && !read)
        out.assign(1, 'w');
    else
        return false;
    // Binary, and not inherited by programs we start.
    out += "be";
    return true;
}

Error openErrorFor(int err)
{
    if (err == ENOENT)
        return File::getError(FileErrNotExist);
    if (err == EEXIST)
        return File::getError(FileErrExists);
    return File::getError(FileErrIO);
}

void LocalFileTransport::closeStream()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

Error LocalFileTransport::open(int mode)
{
    closeStream();
    std::string text;
    if (!modeText(mode, text))
        return File::getError(FileErrIO);
    m_stream = std::fopen(narrowPath().c_str(), text.c_str());
    if (!m_stream)
        return openErrorFor(errno);
    return Error();
}

Error LocalFileTransport::read(void* buffer, std::size_t size, std::size_t* count)
{
    if (count)
        *count = 0;
    if (!m_stream)
        return File::getError(FileErrIO);
    const std::size_t n = std::fread(buffer, 1, size, m_stream);
    if (count)
        *count = n;
    if (std::ferror(m_stream))
        return File::getError(FileErrIO);
    if (std::feof(m_stream))
        return File::getError(FileErrEOF);
    return Error();
}

Error LocalFileTransport::write(const void* buffer, std::size_t size, std::size_t* count)
{
    if (count)
        *count = 0;
    if (!m_stream)
        return File::getError(FileErrIO);
    const std::size_t n = std::fwrite(buffer, 1, size, m_stream);
    if (count)
        *count = n;
    if (n < size)
        return File::getError(FileErrIO);
    return Error();
}

Error LocalFileTransport::close()
{
    if (!m_stream)
        return Error();
    // Buffered data reaches the disk only now: a failure here (a full
    // disk) means the file is incomplete and must not pass as written.
    const int rc = std::fclose(m_stream);
    m_stream = nullptr;
    return rc == 0 ? Error() : File::getError(FileErrIO);
}

Filename LocalFileTransport::baseFolder() const
{
    const Filename name(m_path);
    return name.dirname().isEmpty() ? getTempDirectory() : Filename(name.dirname());
}

Error LocalFileTransport::openTemp(int mode)
{
    closeStream();
    std::string text;
    if (!modeText(mode, text))
        return File::getError(FileErrIO);
    const Filename name(m_path);
    IString prefix = name.basename();
    prefix.append(name.baseSuffix());
    if (prefix.isEmpty() || prefix == IString(u"."))
        prefix = IString(u"ZRT");
    const Filename folder = baseFolder();
    int err = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Made by exclusive creation: nobody can slip a file in first.
        const Filename made = createNewFilenameVariant(folder, prefix.asWChar(), IString());
        if (made.isEmpty()) {
            err = errno;
            if (err != EEXIST)
                break;
            char letters[6] = {0};
            for (int i = 0; i < 5; ++i)
                letters[i] = randomLetter();
            prefix.assign(letters, krString::MultibyteEncoding);
            continue;
        }
        const std::string path = made.name().asMultibyte();
        // The empty file is ours; append mode must not truncate, and "w"
        // on it is the same as creating it.
        m_stream = std::fopen(path.c_str(), text.c_str());
        if (!m_stream) {
            err = errno;
            ::unlink(path.c_str());
            break;
        }
        m_path = made.name();
        m_directoryKnown = false;
        return Error();
    }
    return openErrorFor(err);
}

Error LocalFileTransport::makeDirectory()
{
    if (::mkdir(statPath().c_str(), 0777) == 0)
        return Error();
    return errno == EEXIST ? File::getError(FileErrExists) : File::getError(FileErrIO);
}

Error LocalFileTransport::makeTempDirectory()
{
    const std::string base = baseFolder().name().asMultibyte();
    int err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Ten characters: four random letters and mkdtemp's six.
        std::string candidate = (base == "/" ? std::string() : base) + "/";
        for (int i = 0; i < 4; ++i)
            candidate += randomLetter();
        candidate += "XXXXXX";
        if (::mkdtemp(candidate.data())) {
            m_path = fromNarrow(candidate.c_str());
            m_directoryKnown = false;
            return Error();
        }
        err = errno;
        if (err != EEXIST)
            break;
    }
    return err == EEXIST ? File::getError(FileErrExists) : File::getError(FileErrIO);
}

Error LocalFileTransport::makeDirectoryAll()
{
    const std::string path = statPath();
    struct stat st;
    // A link to a directory serves as a parent as well.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Error();
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        LocalFileTransport parent(fromNarrow(path.substr(0, slash).c_str()));
        if (Error e = parent.makeDirectoryAll())
            return e;
    }
    return makeDirectory();
}

Error LocalFileTransport::readDir(kr::vector<IString>& names, bool fullPaths)
{
    names.clear();
    IString base = m_path;
    if (!endsWithSeparator(base, u'/'))
        base.append(u'/');
    const std::string dir = base.asMultibyte();
    if (dir.size() > PATH_MAX)
        return File::getError(FileErrPathTooLong);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return errno == ENOENT ? Error() : File::getError(FileErrIO);
    std::vector<std::string> entries;
    bool dot = false, dotdot = false;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0)
            dot = true;
        else if (std::strcmp(e->d_name, "..") == 0)
            dotdot = true;
        else
            entries.push_back(e->d_name);
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0)
        return File::getError(FileErrIO);
    // Sorted by the bytes of the name, so that every walk is the same.
    std::sort(entries.begin(), entries.end());
    if (dotdot)
        entries.insert(entries.begin(), "..");
    if (dot)
        entries.insert(entries.begin(), ".");
    names.reserve(static_cast<int>(entries.size()));
    for (const std::string& e : entries) {
        IString name = fromNarrow(e.c_str());
        if (fullPaths) {
            IString full = base;
            full.append(name);
            names.push_back(full);
        } else {
            names.push_back(name);
        }
    }
    return Error();
}

Error LocalFileTransport::copyTo(FileTransport& target)
{
    if (isOpen() || target.isOpen())
        return File::getError(FileErrOpen);
    const std::string src = statPath();
    struct stat st;
    if (::lstat(src.c_str(), &st) == 0 && target.transportId() == transportId()) {
        const std::string dst = LocalFileTransport(target.getFullName()).statPath();
        // The same file under another spelling: copying would truncate it.
        struct stat ss, ds;
        if (::stat(src.c_str(), &ss) == 0 && ::stat(dst.c_str(), &ds) == 0 && ss.st_dev == ds.st_dev &&
            ss.st_ino == ds.st_ino)
            return File::getError(FileErrNoOverwrite);
        // A link is copied as a link, never followed into its target.
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(src.c_str(), buf.data(), buf.size() - 1);
            if (n < 0)
                return systemError(FileErrIO, errno);
            buf[static_cast<std::size_t>(n)] = '\0';
            if (::symlink(buf.data(), dst.c_str()) == 0)
                return Error();
            return errno == EEXIST ? File::getError(FileErrExists) : systemError(FileErrIO, errno);
        }
    } else if (::lstat(src.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Another kind of storage has no links.
        return File::getError(FileErrNotFile);
    }
    return FileTransport::copyTo(target);
}

Error LocalFileTransport::moveTo(FileTransport& target)
{
    FileStatus source, dest;
    if (Error e = query(source))
        return e;
    struct stat st;
    // A link (even one that points nowhere) moves as itself.
    const bool isLink = ::lstat(statPath().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!source.exists() && !isLink)
        return File::getError(FileErrNotExist);
    target.query(dest);
    if (target.transportId() == transportId() &&
        (!dest.exists() || dest.isDirectory() == source.isDirectory())) {
        const std::string dst = LocalFileTransport(target.getFullName()).statPath();
        if (::rename(statPath().c_str(), dst.c_str()) == 0)
            return Error();
    }
    return FileTransport::moveTo(target);
}

Error LocalFileTransport::deleteSelf()
{
    const std::string path = statPath();
    struct stat st;
    // lstat: a link to a directory is removed as a link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (::rmdir(path.c_str()) == 0)
            return Error();
        return (errno == ENOTEMPTY || errno == EEXIST) ? File::getError(FileErrNotEmpty)
                                                       : File::getError(FileErrIO);
    }
    if (::unlink(path.c_str()) == 0)
        return Error();
    return File::getError(FileErrIO);
}

bool LocalFileTransport::isDirectory()
{
    if (m_directoryKnown)
        return m_directory;
    struct stat st;
    // The directory itself, not a link to one: recursive operations must
    // never walk through a link.
    if (::lstat(statPath().c_str(), &st) != 0)
        return false;
    m_directory = S_ISDIR(st.st_mode);
    m_directoryKnown = true;
    return m_directory;
}

IString LocalFileTransport::getNameTitle() const
{
    const unsigned slash = m_path.rfind(u'/');
    return slash == IString::npos ? IString() : m_path.substr(0, slash + 1);
}

IString LocalFileTransport::getNameBase() const
{
    const unsigned slash = m_path.rfind(u'/');
    return slash == IString::npos ? IString() : m_path.substr(slash + 1);
}

Error LocalFileTransport::query(FileStatus& status)
{
    const std::string path = statPath();
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return Error();
        return systemError(FileErrIO, err);
    }
    const mode_t mode = sx.stx_mode;
    status.setIsDirectory(S_ISDIR(mode));
    status.setIsFile(S_ISREG(mode));
    // Devices, pipes and sockets exist too, though they are neither.
    status.setExists(true);
    status.setSize(static_cast<int64_t>(sx.stx_size));
    status.setLastModification(static_cast<int64_t>(sx.stx_mtime.tv_sec));
    // Without a recorded birth time the file system keeps no creation
    // date; the last change of the inode is the nearest it has.
    status.setCreationDate(static_cast<int64_t>((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec
                                                                             : sx.stx_ctime.tv_sec));
    status.setIsRemote(false);
    status.setIsReadable(::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0);
    status.setIsWritable(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0);
    return Error();
}

Error LocalFileTransport::queryOwnerGroup(FileStatus& status)
{
    status.setOwner(krString::CString("Unknown"));
    status.setGroup(krString::CString("Unknown"));
    struct stat st;
    if (::stat(statPath().c_str(), &st) != 0)
        return Error(-1, "Failed to query Owner/Group of %s", static_cast<const char*>(m_path.asUTF8()));
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* pwr = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &pwr) == 0 && pwr)
        status.setOwner(krString::CString(pwr->pw_name));
    struct group gr;
    struct group* grr = nullptr;
    if (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &grr) == 0 && grr)
        status.setGroup(krString::CString(grr->gr_name));
    return Error();
}

// --- Factory -----------------------------------------------------------------

class FileFactoryImpl : public FileFactory {
public:
    FileFactoryImpl() { LocalFileTransportFactory::s_forceTransportLoad(); }

    FileTransport* createTransport(const IString& path) override
    {
        for (FileTransportFactory* f : m_factories)
            if (FileTransport* t = f->create(path))
                return t;
        return m_local.create(path);
    }
    void addTransportFactory(FileTransportFactory* factory) override
    {
        if (factory)
            m_factories.push_back(factory);
    }

private:
    kr::vector<FileTransportFactory*> m_factories;
    LocalFileTransportFactory m_local;
};

}  // namespace

// --- FileTransportFactory ------------------------------------------------------

FileTransportFactory::~FileTransportFactory() = default;

FileTransport* LocalFileTransportFactory::create(const IString& path)
{
    const unsigned colon = path.find(u':');
    if (colon != IString::npos && path.substr(0, colon) == IString(u"file")) {
        // file:///x and file:/x are both /x; file:x stays relative.
        IString rest = path.substr(colon + 1);
        unsigned slashes = 0;
        while (slashes < rest.length() && rest[slashes] == u'/')
            ++slashes;
        if (slashes > 1)
            rest.erase(0, slashes - 1);
        return new LocalFileTransport(rest);
    }
    return new LocalFileTransport(path);
}

bool LocalFileTransportFactory::s_forceTransportLoad() { return true; }

FileFactory* FileFactory::getFileFactory()
{
    static FileFactoryImpl factory;
    return &factory;
}

FileFactory::~FileFactory() = default;

namespace {

// Makes the factory at start-up, on the starting thread, before any other
// thread makes files.
class FileFactoryInitializer : public krUtil::Initializer {
public:
    Error initialize() override
    {
        FileFactory::getFileFactory();
        return Error();
    }
};

FileFactoryInitializer s_fileFactoryInitializer;

}  // namespace

File* FileFactory::createFile(const IString& path)
{
    FileTransport* t = getFileFactory()->createTransport(path);
    return t ? new File(t) : nullptr;
}

// --- FileTransport defaults ----------------------------------------------------

FileTransport::~FileTransport() = default;

Error FileTransport::openTemp(int) { return Error(-1, "This function is not implemented."); }
Error FileTransport::makeTempDirectory() { return Error(-1, "This function is not implemented."); }
Error FileTransport::makeDirectoryAll() { return Error(-1, "This function is not implemented."); }

Error FileTransport::queryOwnerGroup(FileStatus& status)
{
    status.setOwner(krString::CString("Unknown"));
    status.setGroup(krString::CString("Unknown"));
    return Error(-1, "This function still not supported.");
}

Error FileTransport::copyTo(FileTransport& target)
{
    if (isOpen() || target.isOpen())
        return File::getError(FileErrOpen);
    if (getFullName() == target.getFullName())
        return File::getError(FileErrNoOverwrite);
    if (isDirectory()) {
        Error e = target.makeDirectory();
        if (!e || e.num() == FileErrExists)
            return recreateDirStructure(target, false);
        return e;
    }
    // The source is opened first: a source that cannot be read must not
    // cost the target its contents.
    Error result = open(FileModeRead | 2);
    if (result)
        return result;
    if (target.open(FileModeWrite | 32)) {
        close();
        return File::getError(FileErrIO);
    }
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        const Error r = read(buffer, sizeof buffer, &got);
        if (got > 0) {
            if (Error w = target.write(buffer, got, nullptr)) {
                result = w;
                break;
            }
        }
        if (r) {
            if (r.num() != FileErrEOF)
                result = r;
            break;
        }
        if (got == 0)
            break;
    }
    if (Error c = close(); c && !result)
        result = c;
    Error c = target.close();
    if (!result && c)
        result = c;
    return result;
}

Error FileTransport::moveTo(FileTransport& target)
{
    if (isOpen())
        return File::getError(FileErrOpen);
    if (getFullName() == target.getFullName())
        return File::getError(FileErrNoOverwrite);
    if (Error e = copyTo(target))
        return e;
    return deleteSelf();
}

Error FileTransport::recursiveDeleteSelf()
{
    IString base = getFullName();
    if (!endsWithSeparator(base, getSeparator()))
        base.append(getSeparator());
    kr::vector<IString> names;
    if (Error e = readDir(names, false))
        return e;
    for (const IString& name : names) {
        if (name == IString(u".") || name == IString(u".."))
            continue;
        IString child = base;
        child.append(name);
        File f(child);
        f.deleteSelf(0);
    }
    return deleteSelf();
}

Error FileTransport::recreateDirStructure(FileTransport& target, bool move)
{
    if (!isDirectory() || !target.isDirectory())
        return File::getError(FileErrNotDirectory);
    kr::vector<IString> names;
    if (Error e = readDir(names, false))
        return e;
    IString srcBase = getFullName();
    if (!endsWithSeparator(srcBase, getSeparator()))
        srcBase.append(getSeparator());
    IString dstBase = target.getFullName();
    if (!endsWithSeparator(dstBase, target.getSeparator()))
        dstBase.append(target.getSeparator());
    Error result;
    for (const IString& name : names) {
        if (name == IString(u".") || name == IString(u".."))
            continue;
        IString srcPath = srcBase;
        srcPath.append(name);
        IString dstPath = dstBase;
        dstPath.append(name);
        File src(srcPath);
        File dst(dstPath);
        Error e = src.copyTo(dst);
        if (!e && move)
            e = src.deleteSelf(kDeleteDirectoryAlone);
        if (e && !result)
            result = e;
    }
    return result;
}

}  // namespace krOS
