#pragma once
// A custom object and a custom entity that file one item of every kind.
#include "ktdb/KtDb.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <vector>

class TestRecord : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override { return desc(); }
    Ostd::ErrorStatus dwgOutFields(KtDbDwgFiler* f) const override
    {
        f->writeUInt32(count);
        f->writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        f->writeBool(flag);
        f->writePoint3d(where);
        return f->writeDouble(scale);
    }
    Ostd::ErrorStatus dwgInFields(KtDbDwgFiler* f) override
    {
        if (f->readUInt32(&count) != Ostd::eOk || count > f->bytesAvailable())
            return Ostd::eFilerError;
        bytes.resize(count);
        f->readBytes(bytes.data(), count);
        f->readBool(&flag);
        f->readPoint3d(&where);
        return f->readDouble(&scale);
    }
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    bool flag = false;
    KtGePoint3d where;
    double scale = 0;
};

inline KtRxClass* TestRecord::desc()
{
    static KtRxClass* c = newKtRxClass("TestRecord", "KtDbObject", 1, 0, 0,
                                       []() -> KtRxObject* { return new TestRecord; }, "KRTESTRECORD",
                                       "KRTESTAPP");
    return c;
}

// Runs a python3 script with arguments; its output in out, its exit status
// returned (-1 when python3 or the module is missing).
inline int runPython(const std::string& script, const std::string& args, std::string& out)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        return -1;
    std::string cmd = "/usr/bin/python3 -c '" + script + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 255;
}

// Loads a file with ezdxf and audits it; prints the errors found.
inline const char* kEzdxfAudit =
    "import sys, ezdxf\n"
    "doc = ezdxf.readfile(sys.argv[1])\n"
    "a = doc.audit()\n"
    "for e in a.errors: print(\"error\", e.code, e.message)\n"
    "print(doc.dxfversion, len(a.errors))\n"
    "sys.exit(1 if a.has_errors else 0)\n";

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/ktdbtestXXXXXX";
        if (mkdtemp(tmpl))
            path = tmpl;
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
};
