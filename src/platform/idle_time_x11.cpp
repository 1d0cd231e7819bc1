/*
 * Asks the X server for its idle counter on each idle_time() call, keeping only the connection and
 * one reply buffer in between. The factory checks for the extension and obtains both before it
 * builds the object, which then owns and frees them.
 */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <mutex>

#include "platform/idle_time.h"

namespace halcyra::platform {
namespace {

class X11IdleTime final : public SystemIdleTime {
 public:
  X11IdleTime(Display* display, XScreenSaverInfo* info) : m_display(display), m_info(info) {}
  ~X11IdleTime() override {
    XFree(m_info);
    XCloseDisplay(m_display);
  }
  X11IdleTime(const X11IdleTime&) = delete;
  X11IdleTime& operator=(const X11IdleTime&) = delete;

  std::expected<std::chrono::milliseconds, std::string> idle_time() override {
    // The connection is ours alone, but Xlib connections must not be used by two threads at once.
    std::lock_guard lock(m_mutex);
    if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info) == 0) {
      return std::unexpected("XScreenSaverQueryInfo failed");
    }
    // Read while the lock is still held, since the next query overwrites the same buffer. The
    // server counts in milliseconds, so 1500 means 1.5 seconds.
    return std::chrono::milliseconds{m_info->idle};
  }

 private:
  std::mutex m_mutex;
  Display* m_display;
  XScreenSaverInfo* m_info;
};

}  // namespace

std::expected<std::unique_ptr<SystemIdleTime>, std::string> create_x11_idle_time(
    std::optional<std::string> display_name) {
  Display* display = XOpenDisplay(display_name ? display_name->c_str() : nullptr);
  if (display == nullptr) {
    return std::unexpected("Cannot open the X display");
  }
  int event_base = 0;
  int error_base = 0;
  if (XScreenSaverQueryExtension(display, &event_base, &error_base) == 0) {
    // Until the object is made at the end, nothing owns the connection, so each failure after
    // opening must close it here.
    XCloseDisplay(display);
    return std::unexpected("The X display has no XScreenSaver extension");
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) {
    XCloseDisplay(display);
    return std::unexpected("Cannot allocate XScreenSaver information");
  }
  return std::make_unique<X11IdleTime>(display, info);
}

}  // namespace halcyra::platform
