// Keeps Mesa's DRI driver loaded for the whole test process. The driver keeps
// some allocations until exit; when it is unloaded with the last display, the
// leak checker can no longer name the module that owns them, and the
// suppression for the driver in tests/lsan.supp cannot apply.
#include <dlfcn.h>

#include <initializer_list>

namespace {
__attribute__((constructor)) void keepDriverLoaded()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
                             "/usr/lib/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE))
            return;
    }
}
}
