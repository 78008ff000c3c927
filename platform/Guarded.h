// The one guard for every entry by which Windows calls the program: window
// procedures, hooks, enumeration and browser callbacks, thread procedures
// and WinMain. An exception must never cross a Windows frame (the 32-bit
// build unwinds with tables that cannot pass through them), so each entry
// runs its body through Guarded, which hands anything thrown to the
// application's one error handler and answers with a fallback.
#pragma once

#include <utility>

class TObject;

// Shows the exception being handled in the application's standard error
// box (call from a catch block). Never throws.
void ReportException(TObject* sender) noexcept;

// Runs `body`; if it throws, reports the error and returns `fallback`.
template <typename R, typename F> R Guarded(TObject* sender, R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        ReportException(sender);
        return fallback;
    }
}

// The same for a body that answers nothing.
template <typename F> void Guarded(TObject* sender, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        ReportException(sender);
    }
}
