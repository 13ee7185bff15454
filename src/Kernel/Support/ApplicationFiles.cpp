#include "Kernel/Support/ApplicationFiles.h"

#include <cstdio>
#include <cstdlib>

#include "Base/OS/AppMain.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"

namespace epSupport {

namespace {

const char* kUserFolder = "Quendrix/QuillcraftDesigner/2.0";
const char* kMakerFolder = "Quendrix";

krString::IString fromUtf8(const char* s)
{
    return krString::IString(s, krString::UTF8Encoding);
}

krString::IString join(const krString::IString& dir, const krString::IString& name)
{
    return krOS::Filename(dir, name).name();
}

bool exists(const krString::IString& path)
{
    krOS::FileStatus status;
    krOS::File::query(path, status);
    return status.exists();
}

// Copies a file; without overwrite an existing target is left and counts as
// a failure.
bool copyFile(const krString::IString& from, const krString::IString& to, bool overwrite)
{
    if (!overwrite && exists(to))
        return false;
    krOS::File source(from);
    krOS::File target(to);
    if (!source.isValid() || !target.isValid())
        return false;
    return source.copyTo(target).num() == 0;
}

}  // namespace

ApplicationFiles::ApplicationFiles() = default;
ApplicationFiles::~ApplicationFiles() = default;

ApplicationFiles& ApplicationFiles::getInstance()
{
    static ApplicationFiles* files = new ApplicationFiles();
    return *files;
}

const krString::IString& ApplicationFiles::getBinLocation()
{
    if (m_binaries.isEmpty())
        m_binaries = krOS::AppMain::getInstance().getBaseLocation();
    return m_binaries;
}

const krString::IString& ApplicationFiles::getResourceLocation()
{
    if (m_resources.isEmpty()) {
        const krOS::Filename bin(getBinLocation());
        m_resources = join(bin.dirname(), fromUtf8("Resources"));
    }
    return m_resources;
}

void ApplicationFiles::setResourceLocation(const krString::IString& path)
{
    const krOS::Filename f(path);
    m_resources = f.isAbsolute() ? f.name() : krOS::Filename(getBinLocation(), path).name();
}

const krString::IString& ApplicationFiles::getUserDirectory()
{
    if (m_user.isEmpty()) {
        krString::IString base;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (config && config[0] == '/')
            base = fromUtf8(config);
        else if (home && home[0])
            base = join(fromUtf8(home), fromUtf8(".config"));
        if (!base.isEmpty()) {
            m_user = join(base, fromUtf8(kUserFolder));
            krOS::File dir(m_user);
            if (dir.isValid())
                dir.makeDirectoryAll();
        }
    }
    return m_user;
}

const krString::IString& ApplicationFiles::getQDRXCommonAppDataFolder()
{
    if (m_shared.isEmpty()) {
        krString::IString base;
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        if (dirs && dirs[0]) {
            krString::CString list(dirs);
            const unsigned colon = list.find(':');
            krString::CString first = colon == krString::CString::npos ? list : list.substr(0, colon);
            if (!first.isEmpty() && first[0] == '/')
                base = fromUtf8(first.asChar());
        } else {
            base = fromUtf8("/usr/local/share");
        }
        // No folder rather than a relative one.
        if (!base.isEmpty())
            m_shared = join(base, fromUtf8(kMakerFolder));
    }
    return m_shared;
}

krString::IString ApplicationFiles::getUserFile(const krString::IString& name)
{
    return join(getInstance().getUserDirectory(), name);
}

krString::IString ApplicationFiles::resourceFile(const krString::IString& name)
{
    return join(getInstance().getResourceLocation(), name);
}

bool ApplicationFiles::useUserFile(krString::IString& destination, const krString::IString& name)
{
    const krString::IString user = getUserFile(name);
    if (!exists(user)) {
        const krString::IString defaultFile = join(getInstance().getBinLocation(), name);
        if (!copyFile(defaultFile, user, false)) {
            std::printf("useDefaultFile failed- could not copy the default file (%s) from run time area to user "
                        "area!\n",
                        defaultFile.asUTF8());
            return false;
        }
        if (!exists(user)) {
            const krString::CString userText(user.asUTF8());
            std::printf("useDefaultFile failed- %s - %s\n", userText.asChar(), destination.asUTF8());
            return false;
        }
    }
    if (!krString::equal(destination, user)) {
        if (!destination.isEmpty()) {
            if (!copyFile(user, destination, true)) {
                const krString::CString userText(user.asUTF8());
                std::printf("useUserFile failed- could not copy the file %s to %s\n", userText.asChar(),
                            destination.asUTF8());
                return false;
            }
        } else {
            destination = user;
        }
    }
    return true;
}

}  // namespace epSupport
