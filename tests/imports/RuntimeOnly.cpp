// A program that uses the runtime as the launcher does (threads, locks,
// timed waits and the steady clock, exceptions, strings) and calls nothing
// of Windows itself: whatever ANSI function it imports comes from the
// runtime, not from the program's code.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    std::thread worker([&] {
        const std::lock_guard<std::mutex> held(lock);
        done = true;
        ready.notify_one();
    });
    {
        std::unique_lock<std::mutex> held(lock);
        ready.wait_for(held, std::chrono::seconds(10), [&] { return done; });
    }
    const auto now = std::chrono::steady_clock::now();
    worker.join();
    try {
        throw std::runtime_error(commandLine ? commandLine : "");
    } catch (const std::exception& e) {
        return static_cast<int>(std::string(e.what()).size() % 2) +
               (now.time_since_epoch().count() < 0 ? 1 : 0);
    }
}
