// GoogleTest's own hook for a port (gtest/internal/custom/gtest-port.h), ahead of its empty
// one: the win32 thread model has no std::mutex or std::condition_variable, which GoogleTest's
// Notification is made of, so it gets one made of a Win32 event.
#ifndef TTFREFIT_WINDOWS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define TTFREFIT_WINDOWS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace testing::internal

#endif  // TTFREFIT_WINDOWS_GTEST_CUSTOM_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
