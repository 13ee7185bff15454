#include "Kernel/ExtensionSystem/AddInFiles.h"

#include "Base/OS/AppMain.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/Startup.h"

namespace epKernel {

namespace {

krString::IString addInFilesLastComponent(const krString::IString& path)
{
    unsigned slash = path.rfind(u'/');
    return slash == krString::IString::npos ? path : path.substr(slash + 1);
}

bool addInFilesHasSuffix(const krString::IString& name)
{
    return addInFilesLastComponent(name).rfind(u'.') != krString::IString::npos;
}

bool& addInFilesSharedRead()
{
    static bool read = false;
    return read;
}

krString::IString& addInFilesSharedPre()
{
    static krString::IString pre;
    return pre;
}

krString::IString& addInFilesSharedPost()
{
    static krString::IString post;
    return post;
}

}  // namespace

AddInFileLocation::AddInFileLocation() = default;
AddInFileLocation::~AddInFileLocation() = default;

AddInFileLocation& AddInFileLocation::getInstance()
{
    static AddInFileLocation location;
    return location;
}

void AddInFileLocation::addStandardPaths()
{
    if (m_standardPathsAdded)
        return;
    m_standardPathsAdded = true;
    const krString::IString base = krOS::AppMain::getInstance().getBaseLocation();
    scanDirectory(base, false);
    scanDirectory(krOS::Filename::join(base, krString::IString(u"Addins")), true);
}

void AddInFileLocation::scanDirectory(const krString::IString& folder, bool recursive)
{
    for (const krString::IString& done : m_scanned)
        if (done == folder)
            return;
    debugAddIns().print(2, "AddInFileLocation: Scanning directory: %s\n", folder.asUTF8());
    m_scanned.push_back(folder);
    forEachFileInFolder(folder, recursive, [this](const krString::IString& path, const krString::IString& name) {
        debugAddIns().print(2, "    adding file: %s -> %s\n", name.asUTF8(), path.asUTF8());
        m_index[name] = path;
    });
}

void forEachFileInFolder(const krString::IString& folder, bool recursive,
                         const std::function<void(const krString::IString&, const krString::IString&)>& visit)
{
    krOS::DirectoryIterator it(folder);
    if (!it.valid())
        return;
    // Past the folder itself, which lists its entries.
    it.next();
    for (; it.valid(); it.next()) {
        if (it.onDirectory()) {
            if (!recursive)
                it.prune();
            continue;
        }
        const krString::IString& path = it.getName();
        visit(path, addInFilesLastComponent(path));
    }
}

bool AddInFileLocation::findFile(const krString::IString& name, krString::IString& out) const
{
    krString::IString candidate = name;
    krString::IString mapped;
    if (name.length() > 0 && name[0] == u'@' && getAppValue(name, mapped))
        candidate = mapped;
    out = krString::IString();
    if (candidate.length() > 0 && candidate[0] == u'/') {
        if (krOS::doesFileExist(krOS::Filename(candidate))) {
            out = candidate;
            return true;
        }
        candidate = addInFilesLastComponent(candidate);
    }
    auto found = m_index.find(candidate);
    if (found != m_index.end()) {
        out = found->second;
        return true;
    }
    if (candidate.isEmpty() || addInFilesHasSuffix(candidate))
        return false;
    const krString::IString completions[] = {
        krString::plus(krString::plus(krString::IString(u"lib"), candidate), krString::IString(u".so")),
        krString::plus(candidate, krString::IString(u".so")),
    };
    for (const krString::IString& c : completions) {
        found = m_index.find(c);
        if (found != m_index.end()) {
            out = found->second;
            return true;
        }
    }
    return false;
}

krString::IString AddInFileLocation::getSharedName(const krString::IString& name)
{
    if (!addInFilesSharedRead()) {
        addInFilesSharedRead() = true;
        if (Config* config = ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
            config->getValue(krString::IString(u"SharedName/pre"), addInFilesSharedPre());
            config->getValue(krString::IString(u"SharedName/post"), addInFilesSharedPost());
        }
    }
    return krString::plus(krString::plus(addInFilesSharedPre(), name), addInFilesSharedPost());
}

}  // namespace epKernel
