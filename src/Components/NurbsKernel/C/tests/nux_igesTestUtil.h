// Small IGES files built in memory for the reader's tests: entities as
// parameter text, laid out in fixed 80-column Start, Global, Directory,
// Parameter and Terminate sections, read back through a memory stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "NurbsKernel/C/iges/nux_iges.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace nuxigestest {

struct Ent {
    int type = 0;
    std::string params; // "116,1.,2.,3.,0;"
    int form = 0;
    int trans = 0;      // DE pointer of a matrix
    int blank = 0, sub = 0, use = 0;
    int split_at = 64;  // parameter columns per line (64 = full lines)
};

inline std::string iges_pad(std::string s, size_t w)
{
    if (s.size() < w)
        s.append(w - s.size(), ' ');
    return s.substr(0, w);
}

inline std::string iges_num(long long v, size_t w)
{
    std::string s = std::to_string(v);
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

inline std::string iges_line(const std::string &body72, char sect, int seq, const char *eol)
{
    return iges_pad(body72, 72) + sect + iges_num(seq, 7) + eol;
}

// The whole file; counts and pointers follow the entities' order (entity
// i has DE pointer 2 i + 1).
inline std::string iges_file(const std::vector<Ent> &ents, bool crlf = false)
{
    const char *eol = crlf ? "\r\n" : "\n";
    std::string out = iges_line("kernel reader test", 'S', 1, eol);
    out += iges_line("1H,,1H;,4Htest,8Htest.igs,4Htest,4Htest,32,38,6,308,15,4Htest,1.,2,2HMM,1,", 'G', 1, eol);
    out += iges_line("1.,13H260101.000000,0.001,1000.,4Htest,4Htest,11,0;", 'G', 2, eol);
    std::vector<std::vector<std::string>> plines(ents.size());
    for (size_t i = 0; i < ents.size(); ++i) {
        const std::string &p = ents[i].params;
        const size_t w = (size_t)ents[i].split_at;
        for (size_t k = 0; k < p.size() || k == 0; k += w)
            plines[i].push_back(p.substr(k, w));
    }
    int pseq = 1, dseq = 1;
    std::string dsec, psec;
    for (size_t i = 0; i < ents.size(); ++i) {
        const Ent &e = ents[i];
        const std::string status = (e.blank < 10 ? "0" : "") + std::to_string(e.blank) + (e.sub < 10 ? "0" : "") +
                                   std::to_string(e.sub) + (e.use < 10 ? "0" : "") + std::to_string(e.use) + "00";
        dsec += iges_line(iges_num(e.type, 8) + iges_num(pseq, 8) + iges_num(0, 8) + iges_num(1, 8) + iges_num(0, 8) +
                              iges_num(0, 8) + iges_num(e.trans, 8) + iges_num(0, 8) + status,
                          'D', dseq, eol);
        dsec += iges_line(iges_num(e.type, 8) + iges_num(0, 8) + iges_num(0, 8) +
                              iges_num((long long)plines[i].size(), 8) + iges_num(e.form, 8) + std::string(16, ' ') +
                              iges_pad("", 8) + iges_num(0, 8),
                          'D', dseq + 1, eol);
        for (const std::string &l : plines[i])
            psec += iges_line(iges_pad(l, 64) + iges_num(dseq, 8), 'P', pseq++, eol);
        dseq += 2;
    }
    out += dsec + psec;
    out += iges_line("S" + iges_num(1, 7) + "G" + iges_num(2, 7) + "D" + iges_num(dseq - 1, 7) + "P" +
                         iges_num(pseq - 1, 7),
                     'T', 1, eol);
    return out;
}

// Reads text through a memory stream; the result code and the object.
struct Read {
    int code = 0;
    void *obj = nullptr;
    long pos_after = -1;
    Read() = default;
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;
    ~Read()
    {
        if (obj)
            nux_delete(&obj);
    }
    int id() const { return obj ? *static_cast<const int *>(obj) : 0; }
};

inline void read_text(const std::string &text, Read &r, long start = 0)
{
    std::string copy = text;
    FILE *f = fmemopen(copy.data(), copy.size(), "r");
    if (!f)
        return;
    std::fseek(f, start, SEEK_SET);
    r.code = Nux_read_iges(f, &r.obj);
    r.pos_after = std::ftell(f);
    std::fclose(f);
}

// Members of a LIST result (or the single object).
inline std::vector<void *> members(const Read &r)
{
    std::vector<void *> out;
    if (!r.obj)
        return out;
    if (r.id() != NUX_LIST_ID) {
        out.push_back(r.obj);
        return out;
    }
    const NUX_LIST *l = static_cast<const NUX_LIST *>(r.obj);
    const NUX_LINK *k = l->link0;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        out.push_back(k->ob);
    return out;
}

} // namespace nuxigestest
