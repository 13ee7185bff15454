// What the document fuzz programs share: the bytes in a file of a private
// folder, opened through the binary reader as an open does.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Packet/PacketFile.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"

namespace pfFuzz {

inline void quiet(char*) {}

inline const std::string& privateFolder(const char* stem)
{
    static const std::string path = [stem] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

// Writes the bytes as a document file and reads it; `loaded(reader, doc)`
// runs while the reader's context is open, for the loads the program adds.
template <class Loaded>
void readDocument(const uint8_t* data, size_t size, const char* stem, Loaded&& loaded)
{
    ioPacketFileErrorInit(&quiet);
    const std::string path = privateFolder(stem) + "/in.ils";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    kr::Reference<epKernel::IPFReader> reader =
        epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    if (reader.isNull())
        return;
    kr::Reference<epKernel::Document> doc;
    {
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc)
            loaded(*reader, *doc);
    }
    reader = kr::Reference<epKernel::IPFReader>();
    doc = kr::Reference<epKernel::Document>();
}

}  // namespace pfFuzz
