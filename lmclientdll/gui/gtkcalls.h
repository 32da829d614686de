// Calls of GTK made directly where the toolkit has none. GTK is in the
// process already (the toolkit's), so its functions are looked up there
// instead of the library linking a GTK of its own.
#pragma once

#include <dlfcn.h>

namespace lmclient {

// Sets `call` to the process's function of that name; false when there is none.
template <class Call>
bool lookUpGtkCall(Call& call, const char* name) {
    call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
    return call != nullptr;
}

}  // namespace lmclient
