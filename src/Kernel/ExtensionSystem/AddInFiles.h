// Finds add-in module files by name: the program folder and, recursively,
// its "Addins" folder are indexed by file name once; a later file of the
// same name wins.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Base/Utility/String.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API AddInFileLocation {
public:
    static AddInFileLocation& getInstance();
    AddInFileLocation();
    virtual ~AddInFileLocation();
    AddInFileLocation(const AddInFileLocation&) = delete;
    AddInFileLocation& operator=(const AddInFileLocation&) = delete;

    // Once per instance: the program folder, then "Addins" below it.
    void addStandardPaths();
    // A folder already scanned is skipped.
    void scanDirectory(const krString::IString& folder, bool recursive);
    // A '@' key of the application dictionary names a module's path; an
    // absolute path that exists is taken as it is; otherwise the index, and
    // for a name without suffix the completions "lib<name>.so", "<name>.so".
    bool findFile(const krString::IString& name, krString::IString& out) const;
    // "SharedName/pre" + name + "SharedName/post", read on the first call.
    krString::IString getSharedName(const krString::IString& name);

    int numIndexedFiles() const { return static_cast<int>(m_index.size()); }
    const std::vector<krString::IString>& scannedFolders() const { return m_scanned; }

private:
    std::map<krString::IString, krString::IString, ConfigKeyLess> m_index;
    std::vector<krString::IString> m_scanned;
    bool m_standardPathsAdded = false;
};

// Each file below the folder, breadth first in sorted order, with its path
// and its name; sub-folders only when recursive.
DOCFRAME_API void forEachFileInFolder(
    const krString::IString& folder, bool recursive,
    const std::function<void(const krString::IString& path, const krString::IString& name)>& visit);

}  // namespace epKernel
