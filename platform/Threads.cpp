#include "platform/Threads.h"

#include <memory>

namespace {

DWORD WINAPI ThreadMain(LPVOID param) {
    try {
        const std::unique_ptr<std::function<void()>> body(
            static_cast<std::function<void()>*>(param));
        (*body)();
    } catch (...) {
    }
    return 0;
}

} // namespace

KernelHandle StartThread(std::function<void()> body, SIZE_T stackReserve) {
    auto param = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = CreateThread(nullptr, stackReserve, ThreadMain, param.get(),
                                 stackReserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    if (thread)
        param.release(); // the thread's own now
    return KernelHandle(thread);
}
