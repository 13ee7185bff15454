// The backend's access to shading fragments: finds the fragment library
// file from the host's folder or up to four folders above it, hands out
// fragments by name (class factory first, then the library), and builds
// the ground-shadow, ground-reflection and ambient-occlusion graphs.
#pragma once

#include "Base/Utility/String.h"
#include "Base/Utility/krTypes.h"
#include "qrvdraw_export.h"

namespace qrvfrag {
class Fragment;
}

class QRVDRAW_API FragmentsLibrary {
public:
    // A null path leaves the host path as it is.
    static void setHostPath(const krwchar* path);
    static const krString::IString& hostPath();

    // A new fragment (the caller releases it), or null when neither the
    // class factory nor the fragment library has one of that name.
    static qrvfrag::Fragment* AcquireFragment(const char* name);
    // Drops the fragment manager; the next request makes a new one.
    static void cleanup();
    // Whether a fragment manager exists.
    static bool hasFragmentManager();

    // New graphs (the caller releases them), or null when a fragment they
    // need is missing.
    static qrvfrag::Fragment* CreateGroundShadowGraph(const char* sceneName);
    static qrvfrag::Fragment* CreateGroundReflectionGraph(const char* sceneName);
    // Built once and registered with the class factory; every call gives
    // a copy of that first graph.
    static qrvfrag::Fragment* CreateAmbientOcclusionGraph(const char* sceneName);

    // Exported for the host; the library neither sets nor reads it.
    static bool mInitialized;

protected:
    // The host path joined to a relative name.
    static krString::IString CombineFilename(const krString::IString& base, const krString::IString& name);
    // Finds the library file and makes the fragment manager, when none exists.
    static void InitFragmentManager();

    static krString::IString mHostPath;
};
