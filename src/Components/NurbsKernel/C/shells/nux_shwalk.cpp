/* Small walks shared by the shell operations. */
#include "NurbsKernel/C/shells/nux_shwalk.h"

#include "NurbsKernel/C/objects/nux_box.h"

extern "C" {

int nux_sh_faces_of(NUX_SHELL *shell, NUX_FACE **out, int cap)
{
    int n = 0;
    NUX_FACE *first = shell ? shell->face0 : nullptr;
    for (NUX_FACE *f = first; f;) {
        if (out && n < cap)
            out[n] = f;
        ++n;
        f = f->next;
        if (f == first)
            break;
    }
    return n;
}

int nux_boxes_meet3(const nux_mmbox *a, const nux_mmbox *b, double d)
{
    if (!a || !b)
        return 1;
    for (int i = 0; i < 3; ++i)
        if (a->min[i] > b->max[i] + d || b->min[i] > a->max[i] + d)
            return 0;
    return 1;
}

} // extern "C"
