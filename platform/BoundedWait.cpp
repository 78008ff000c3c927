#include "platform/BoundedWait.h"

#include <exception>
#include <memory>

#include "platform/Threads.h"

namespace {

struct TBoundedCall {
    std::function<void()> Work;
    std::exception_ptr Error;
};

} // namespace

bool RunWithin(DWORD milliseconds, std::function<void()> work) {
    auto call = std::make_shared<TBoundedCall>();
    call->Work = std::move(work);
    const KernelHandle thread = StartThread([call] {
        // Kept for the caller, who raises it again.
        try {
            call->Work();
        } catch (...) {
            call->Error = std::current_exception();
        }
    });
    if (!thread) {
        call->Work();
        return true;
    }
    if (WaitForSingleObject(thread.get(), milliseconds) != WAIT_OBJECT_0)
        return false;
    // The thread has ended: nothing else touches the call any more.
    if (call->Error)
        std::rethrow_exception(call->Error);
    return true;
}
