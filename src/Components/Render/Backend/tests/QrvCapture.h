// What a debug channel prints while a piece of test code runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"

// Sends the application output to a temporary file while body runs, then returns the file's text.
// The channel is left disabled afterwards, whatever its state before.
template <class Body>
std::string qrvCapture(krOS::DebugChannel& channel, Body body)
{
    char path[] = "/tmp/kr_qrv_outXXXXXX";
    const int fd = mkstemp(path);
    // Without a file the body never runs, and the marker text makes a comparison in the test fail
    // visibly.
    if (fd < 0)
        return "<no temp file>";
    close(fd);
    krOS::AppOutput::getInstance().out.open(krString::IString(path, krString::UTF8Encoding), false);
    channel.enable(true);
    body();
    channel.enable(false);
    // Closed before reading, so that buffered text has reached the file.
    krOS::AppOutput::getInstance().out.close();
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    std::remove(path);
    return text;
}
