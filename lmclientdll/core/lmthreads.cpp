// The client's copy of the thread services (see lmthreads.h).
#include "lmthreads.h"

#include "common.h"

#include <system_error>
#include <thread>

namespace lmclient {

int startThread(void (*routine)(void*), void* parameter) {
    try {
        std::thread(routine, parameter).detach();
        return 0;
    } catch (const std::system_error&) {
        setLmError(9000);
        return -1;
    }
}

}  // namespace lmclient
