// No exception crosses a callback the system calls: a window procedure, a
// hook or WinEvent callback, a COM method or a thread entry. These guards are
// the one place each kind of boundary catches.
#pragma once

#include <windows.h>

#include <utility>

// What a boundary does with a failure its rule reports (the program posts
// WM_THREADFAILED to its main window; nothing until it installs a reporter).
// The reporter must not throw and must not wait for another thread.
void SetThreadFailureReporter(void (*Reporter)()) noexcept;
void ReportThreadFailure() noexcept;

// WinEvent and hook callbacks: a failure is reported, the callback returns.
template <class F>
void CallbackBoundary(F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (...) {
    ReportThreadFailure();
  }
}

// COM methods: a failure returns the result the method gives for it.
template <class F>
HRESULT ComBoundary(HRESULT FailureResult, F&& Body) noexcept {
  try {
    return std::forward<F>(Body)();
  } catch (...) {
    return FailureResult;
  }
}
