// lclzstr: turns an XML language package into the string table add-ins
// load, and looks texts up in a string table.
//
//   lclzstr <package.xml> <table.str>
//   lclzstr --lookup <table.str> <key>
#include <cstdio>
#include <cstring>

#include "Kernel/ExtensionSystem/Localization.h"

namespace {

// Command line bytes are read as UTF-8 whatever the locale, for both package and table paths.
krString::IString lclzStrWide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

int lclzStrUsage()
{
    std::fprintf(stderr, "usage: lclzstr <package.xml> <table.str>\n       lclzstr --lookup <table.str> <key>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return lclzStrUsage();
    // argc counts the program name too, so two arguments build a table and three must be a lookup;
    // "lclzstr a b c" gets the usage text and exit code 2.
    if (argc == 4) {
        if (std::strcmp(argv[1], "--lookup") != 0)
            return lclzStrUsage();
        kr::Reference<epKernel::LclzHashTable> table(new epKernel::LclzHashTable());
        if (!table->load(lclzStrWide(argv[2]))) {
            std::fprintf(stderr, "lclzstr: %s is no string table\n", argv[2]);
            return 1;
        }
        krString::IString text = table->lookup(argv[3]);
        // A key stored with an empty text can't be told from a missing one here: both end with "no
        // text" and exit code 1.
        if (text.isEmpty()) {
            std::fprintf(stderr, "lclzstr: no text for %s\n", argv[3]);
            return 1;
        }
        std::printf("%s\n", text.asUTF8());
        return 0;
    }
    epKernel::LclzParseXml package;
    if (!package.doIt(lclzStrWide(argv[1]))) {
        std::fprintf(stderr, "lclzstr: cannot read the package %s\n", argv[1]);
        return 1;
    }
    // Tags and labels are asked for only after doIt has succeeded, so a package that can't be read
    // never touches the table file.
    if (!epKernel::LclzWriteStringTable(lclzStrWide(argv[2]), package.getTags(), package.getLabels())) {
        std::fprintf(stderr, "lclzstr: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
