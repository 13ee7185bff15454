// Path names: one canonical text with a lazily cached split into prefix
// (drive or network share), directory, file part, trunk and suffix, and the
// static joining of path parts.
//
// The separator is a property of each name. With '/' (the default here) the
// name follows the POSIX form: it has no drive or network prefix and is
// absolute when it begins with '/'. With any other separator (normally the
// backslash) drive letters and \\server\share prefixes are recognised.
//
// A name is cleaned by its text only where the text alone tells the file:
// doubled and trailing separators go, and in the other form ".." takes the
// part before it as that system does; in the POSIX form a ".." after a
// folder stays, since the folder may be a link elsewhere, and which file a
// path reaches is resolvedPath's to say.
#pragma once

#include <string>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Base/Utility/krTypes.h"

namespace krOS {

struct FilenameSplit;

class PLINTHAR_API Filename {
public:
    // The process default directory separator.
    static krwchar separator() { return u'/'; }
    // The separator of path lists (PATH and search paths).
    static char pathSeparator() { return ':'; }
    // The longest path the system accepts, in characters.
    static unsigned maxLength() { return 4096; }

    Filename();
    Filename(const Filename& other);
    Filename(const krString::IString& path);
    Filename(const krString::IString& path, krwchar separator);
    Filename(const krwchar* path);
    // Narrow text in the current multibyte code page.
    Filename(const krString::CString& path, char separator = '/');
    Filename(const char* path, char separator = '/');
    // dir and name joined with the default separator.
    Filename(const krString::IString& dir, const krString::IString& name);
    // dir and name joined with dir's separator.
    Filename(const Filename& dir, const Filename& name);
    virtual ~Filename();

    Filename& operator=(const Filename& other);
    // The canonical form of the text with this name's own separator.
    Filename& operator=(const krString::IString& path);

    const krString::IString& name() const { return m_name; }
    krwchar getSeparator() const { return m_separator; }

    // The parts; each reference stays valid until the name changes.
    const krString::IString& prefix() const;
    const krString::IString& dirname() const;
    const krString::IString& basename() const;
    const krString::IString& baseTrunk() const;
    const krString::IString& baseSuffix() const;
    // prefix, dirname, basename, baseTrunk, baseSuffix.
    kr::vector<krString::IString> components() const;

    bool isAbsolute() const;
    bool isEmpty() const { return m_name.isEmpty(); }

    static krString::IString join(const krString::IString& a, const krString::IString& b);
    static krString::IString join(const krString::IString& a, const krString::IString& b,
                                  const krString::IString& c);
    static krString::IString join(const krString::IString& a, const krString::IString& b,
                                  const krString::IString& c, const krString::IString& d);

    // The process's current directory; an empty name when the system cannot
    // report it.
    void getCwd();
    // Makes this name the current directory; false when refused.
    bool setCwd() const;
    // Creates the one directory this name denotes (no parents).
    bool makeDir() const;

private:
    const FilenameSplit& split() const;
    void dropSplit();

    krwchar m_separator;
    krString::IString m_name;
    mutable FilenameSplit* m_split;
};

// The file the system reaches at `path` as open(2) reaches it: every
// symbolic link and ".." resolved by the file system (realpath(3)), never
// by name. A path whose file does not exist yet (a save's new file) is its
// folder resolved so and its last part; where the folder cannot be
// resolved either, the path as given, for the system's own call to say
// why.
PLINTHAR_API std::string resolvedPath(const std::string& path);

}  // namespace krOS

// Flat interface on narrow text in the current multibyte code page. A part
// of a path is never longer than the path, so an output buffer of
// strlen(path) + 1 bytes always suffices; a join needs
// strlen(dir) + strlen(name) + 2.
extern "C" {
PLINTHAR_API void krOS_FilenamePrefix(const char* path, char* out);
PLINTHAR_API void krOS_FilenameDirname(const char* path, char* out);
PLINTHAR_API void krOS_FilenameBasename(const char* path, char* out);
PLINTHAR_API void krOS_FilenameBaseTrunk(const char* path, char* out);
PLINTHAR_API void krOS_FilenameBaseSuffix(const char* path, char* out);
PLINTHAR_API unsigned char krOS_FilenameMakeDir(const char* path);
PLINTHAR_API void krOS_FilenameJoin(const char* dir, const char* name, char* out);
}
