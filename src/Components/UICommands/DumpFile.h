// The UI model's debug dump: numbered, indented lines, and a record of the
// line on which each entity was first written so that a second visit prints
// a reference to it instead of the whole entry.
#pragma once

#include <cstdint>

#include "cmdstage_export.h"

namespace krString {
class IString;
}

namespace krUI {

class Entity;
class DumpFileImpl;

class CMDSTAGE_API DumpFile {
public:
    DumpFile();
    ~DumpFile();
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    // ">" attaches standard output (never closed here); any other path is
    // created or truncated. Returns whether a stream is attached.
    bool open(const krString::IString& path);
    void close();
    bool ok() const;

    void header() const;
    // "%05d: " with the line number and the indentation of the level, then
    // the formatted text; a line feed in the format ends the line.
    void printf(int indent, const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    static const char* dumpBool(bool b) { return b ? "true" : "false"; }

    // The line the entity was first written on, or -1 after recording the
    // current line for it. The record outlives close and open.
    int32_t writtenEntity(const Entity* entity) const;

    // The indentation text of a level: a bar every fourth column.
    static void indentText(int level, char* out, int capacity);

private:
    DumpFileImpl* m_impl;
};

}  // namespace krUI
