// Where the system's files are: binaries, resources, the per-user folder
// and the maker's shared folder; and per-user copies of default files that
// ship beside the binaries.
#pragma once

#include "Base/Utility/String.h"
#include "propwell_export.h"

namespace epSupport {

class PROPWELL_API ApplicationFiles {
public:
    static ApplicationFiles& getInstance();

    const krString::IString& getBinLocation();
    // "Resources" beside the binaries folder unless set.
    const krString::IString& getResourceLocation();
    // A relative path lies below the binaries folder.
    void setResourceLocation(const krString::IString& path);
    // $XDG_CONFIG_HOME (else ~/.config) joined with the application's
    // folder, made with its parents when first computed; empty without a
    // home.
    const krString::IString& getUserDirectory();
    // The first entry of $XDG_DATA_DIRS (else /usr/local/share) joined with
    // the maker's folder; empty when the system names none. Not created.
    const krString::IString& getQDRXCommonAppDataFolder();

    static krString::IString getUserFile(const krString::IString& name);
    static krString::IString resourceFile(const krString::IString& name);
    // Makes sure the user copy of a default file exists; an empty
    // destination receives its path, another destination a fresh copy.
    static bool useUserFile(krString::IString& destination, const krString::IString& name);

    virtual ~ApplicationFiles();
    ApplicationFiles(const ApplicationFiles&) = delete;
    ApplicationFiles& operator=(const ApplicationFiles&) = delete;

protected:
    ApplicationFiles();

private:
    krString::IString m_binaries;
    krString::IString m_resources;
    krString::IString m_user;
    krString::IString m_shared;
};

}  // namespace epSupport
