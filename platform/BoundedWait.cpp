#include "platform/BoundedWait.h"

#include <exception>
#include <memory>

#include "platform/Handles.h"

namespace {

struct TBoundedCall {
    std::function<void()> Work;
    std::exception_ptr Error;
};

DWORD WINAPI BoundedThread(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<TBoundedCall>> call(
        static_cast<std::shared_ptr<TBoundedCall>*>(param));
    // No exception may leave a thread procedure: it is kept for the caller.
    try {
        (*call)->Work();
    } catch (...) {
        (*call)->Error = std::current_exception();
    }
    return 0;
}

} // namespace

bool RunWithin(DWORD milliseconds, std::function<void()> work) {
    auto call = std::make_shared<TBoundedCall>();
    call->Work = std::move(work);
    auto* param = new std::shared_ptr<TBoundedCall>(call);
    const KernelHandle thread(CreateThread(nullptr, 0, BoundedThread, param, 0, nullptr));
    if (!thread) {
        delete param;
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
