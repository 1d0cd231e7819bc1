/*
 * Runs one thread that sleeps in poll on a stop eventfd, a udev monitor and the open controllers,
 * and passes their events through map_evdev_event() to the handler. EvdevGamepadSource owns the
 * thread and the eventfd; the Watcher, built inside the thread, owns the udev objects and the
 * devices, so the two sides share only the descriptor number. Connected controllers come from a
 * scan, later ones from the monitor, and both go through consider(), which opens a node once.
 * Destruction signals the eventfd, joins the thread and only then closes the descriptor.
 */
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/evdev_mapping.h"
#include "platform/gamepad_input.h"

namespace halcyra::platform {
namespace {

// Linux keeps 15 bytes of a thread name; the log carries the full one.
constexpr const char* kThreadName = "halcyra-gamepad";
constexpr const char* kThreadFullName = "halcyra-gamepad-monitor";

// One deleter serves the four libudev types; the overload for the pointer's type picks the
// matching unref call.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// One open controller.
class Device {
 public:
  Device(std::string node, int fd, libevdev* dev) : m_node(std::move(node)), m_fd(fd), m_dev(dev) {}
  // libevdev_free does not close the descriptor it was given, so the device closes it itself.
  ~Device() {
    libevdev_free(m_dev);
    close(m_fd);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& node() const { return m_node; }
  int fd() const { return m_fd; }

  // Hands every pending event to the handler; false once the device is gone or unreadable.
  bool read_pending(const GamepadInputHandler& handler) {
    // Starts in normal mode, where -EAGAIN means the queue is empty. This relies on the descriptor
    // being non-blocking; otherwise the last read would hold up the thread and with it a stop
    // request.
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    while (true) {
      input_event event{};
      int rc = libevdev_next_event(m_dev, flags, &event);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
        // After dropped events libevdev replays the device's state as sync events; they are real
        // changes of the state and go the same way.
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
          // libevdev hands out the replayed state only while it is asked with the sync flag, so
          // the flag stays set until the replay is used up.
          flags = LIBEVDEV_READ_FLAG_SYNC;
        }
        deliver(event, handler);
      } else if (rc == -EAGAIN) {
        if (flags == LIBEVDEV_READ_FLAG_NORMAL) {
          return true;
        }
        // In sync mode -EAGAIN ends only the replay; newer events may be waiting, so reading goes
        // on in normal mode until a second -EAGAIN.
        flags = LIBEVDEV_READ_FLAG_NORMAL;
      } else {
        return false;
      }
    }
  }

 private:
  void deliver(const input_event& event, const GamepadInputHandler& handler) {
    std::optional<EvdevAbsRange> range;
    // Only axes have a range. An ABS_Y event from an axis of 0 to 255 arrives at the handler with
    // usage 0x31 and those limits; without axis information the limits are both 0.
    if (event.type == EV_ABS) {
      if (const input_absinfo* info = libevdev_get_abs_info(m_dev, event.code)) {
        range = EvdevAbsRange{info->minimum, info->maximum};
      }
    }
    // Sync reports and other events without controller input map to nothing and end here.
    if (auto input = map_evdev_event(event.type, event.code, event.value, range)) {
      handler(*input);
    }
  }

  std::string m_node;
  int m_fd;
  libevdev* m_dev;
};

// Everything the game-controller thread owns; created and used on that thread only, since libudev
// objects must not be shared between threads.
class Watcher {
 public:
  // The stop descriptor is borrowed: the watcher polls it but neither reads nor closes it.
  Watcher(GamepadInputHandler handler, int stop_fd) : m_handler(std::move(handler)), m_stop_fd(stop_fd) {}

  void run() {
    m_udev.reset(udev_new());
    if (!m_udev) {
      log::warn(log::kLibTarget, "udev_new failed; gamepad activity won't be tracked");
      return;
    }
    // The monitor is set up before the scan so that a controller plugged in meanwhile is not missed.
    start_monitor();
    scan_existing();
    loop();
  }

 private:
  void start_monitor() {
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor.get()) < 0) {
      // An empty monitor is a valid state: loop() then polls -1 in its place, and the controllers
      // found by the scan still work.
      m_monitor.reset();
      log::warn(log::kLibTarget, "udev monitor failed; game controllers plugged in later won't be seen");
    }
  }

  void scan_existing() {
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(m_udev.get()));
    if (!enumerate) {
      return;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "input");
    udev_enumerate_add_match_property(enumerate.get(), "ID_INPUT_JOYSTICK", "1");
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) {
      log::warn(log::kLibTarget, "Listing input devices failed; connected game controllers won't be seen");
      return;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      UdevPtr<udev_device> device(
          udev_device_new_from_syspath(m_udev.get(), udev_list_entry_get_name(entry)));
      if (device) {
        consider(device.get());
      }
    }
  }

  void consider(udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    // Nodes such as /dev/input/js0 are turned down here even with the joystick property, so a
    // controller is read through its event node alone.
    if (!is_game_controller_node(node, udev_device_get_property_value(device, "ID_INPUT_JOYSTICK"))) {
      return;
    }
    // A controller plugged in between monitor setup and scan turns up in both; without this check
    // it would be opened twice and its input reported twice.
    for (const auto& open : m_devices) {
      if (open->node() == node) {
        return;
      }
    }
    int fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      log::debug(log::kLibTarget, "Cannot open game controller",
                 {{"path", node}, {"error", os_error_text(errno)}});
      return;
    }
    libevdev* dev = nullptr;
    // libevdev returns a negative errno value, hence -rc in the log. Until a Device exists, the
    // descriptor has to be closed by hand.
    if (int rc = libevdev_new_from_fd(fd, &dev); rc < 0) {
      close(fd);
      log::debug(log::kLibTarget, "Cannot read game controller",
                 {{"path", node}, {"error", os_error_text(-rc)}});
      return;
    }
    const char* name = libevdev_get_name(dev);
    log::info(log::kLibTarget, "Game controller connected",
              {{"path", node}, {"name", name != nullptr ? name : ""}});
    // From here the Device owns both the descriptor and the libevdev handle.
    m_devices.push_back(std::make_unique<Device>(node, fd, dev));
  }

  // Does nothing for an unknown node, so a udev removal that follows a failed read of the same
  // device is harmless.
  void forget(const std::string& node) {
    std::erase_if(m_devices, [&](const auto& device) {
      if (device->node() != node) {
        return false;
      }
      log::info(log::kLibTarget, "Game controller disconnected", {{"path", node}});
      return true;
    });
  }

  void hotplug() {
    // Takes one event per call; any others keep the monitor readable, and the next poll returns at
    // once.
    UdevPtr<udev_device> device(udev_monitor_receive_device(m_monitor.get()));
    if (!device) {
      return;
    }
    const char* action = udev_device_get_action(device.get());
    const char* node = udev_device_get_devnode(device.get());
    if (action == nullptr || node == nullptr) {
      return;
    }
    if (std::string_view(action) == "add") {
      consider(device.get());
    } else if (std::string_view(action) == "remove") {
      forget(node);
    }
  }

  void loop() {
    std::vector<pollfd> fds;
    while (true) {
      // Rebuilt each round because devices come and go. The order is fixed: stop descriptor,
      // monitor, then the devices in the order of m_devices.
      fds.clear();
      fds.push_back({m_stop_fd, POLLIN, 0});
      // poll ignores a negative descriptor, so the slot stays in place without a monitor and the
      // devices still begin at index 2.
      fds.push_back({m_monitor ? udev_monitor_get_fd(m_monitor.get()) : -1, POLLIN, 0});
      for (const auto& device : m_devices) {
        fds.push_back({device->fd(), POLLIN, 0});
      }
      // Sleeps until something happens: no time-out, no periodic wake-ups.
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        log::warn(log::kLibTarget, "poll failed; gamepad activity won't be tracked any more",
                  {{"error", os_error_text(errno)}});
        return;
      }
      // Checked before the devices, so a stop wins over waiting input.
      if (fds[0].revents != 0) {
        return;
      }
      // Names are collected as copies and removed after the loop: erasing at once would shift
      // m_devices against fds, and forget() destroys the device that holds the string.
      std::vector<std::string> gone;
      for (std::size_t i = 0; i < m_devices.size(); ++i) {
        // Device 0 sits at fds[2], device 1 at fds[3]; this holds because m_devices has not
        // changed since fds was filled.
        short events = fds[i + 2].revents;
        if (events == 0) {
          continue;
        }
        // Waiting events are read even when a hang-up is reported along with them, so the last
        // input still reaches the handler.
        bool readable = (events & POLLIN) != 0 && m_devices[i]->read_pending(m_handler);
        if (!readable || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
          gone.push_back(m_devices[i]->node());
        }
      }
      for (const auto& node : gone) {
        forget(node);
      }
      // Comes after the removals, so a controller that returns under the same node name is not
      // mistaken for one still open.
      if ((fds[1].revents & POLLIN) != 0) {
        hotplug();
      }
    }
  }

  GamepadInputHandler m_handler;
  int m_stop_fd;
  UdevPtr<udev> m_udev;
  UdevPtr<udev_monitor> m_monitor;
  // Declared last and so destroyed first: the devices close before the monitor and the udev
  // context are released.
  std::vector<std::unique_ptr<Device>> m_devices;
};

class EvdevGamepadSource final : public GamepadInputSource {
 public:
  EvdevGamepadSource() = default;
  EvdevGamepadSource(const EvdevGamepadSource&) = delete;
  EvdevGamepadSource& operator=(const EvdevGamepadSource&) = delete;

  ~EvdevGamepadSource() override {
    // There is no thread to stop when start() was not called or did not succeed.
    if (m_thread.joinable()) {
      // Raises the eventfd's counter from 0 to 1. The watcher does not read it back, so the
      // descriptor stays readable and the stop is noticed even if the thread has not reached poll
      // yet.
      std::uint64_t one = 1;
      // An eventfd write of 8 bytes cannot be partial; should it fail, the join below would hang, so
      // there is nothing better to do than to try.
      [[maybe_unused]] auto written = write(m_stop_fd, &one, sizeof one);
      m_thread.join();
    }
    // Only after the join, since the thread polls this descriptor until it ends.
    if (m_stop_fd >= 0) {
      close(m_stop_fd);
    }
  }

  std::expected<void, std::string> start(GamepadInputHandler handler) override {
    if (m_thread.joinable()) {
      return std::unexpected("The game-controller thread is already running");
    }
    // Created before the thread, which receives the number by value.
    m_stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stop_fd < 0) {
      return std::unexpected(os_error_text(errno));
    }
    // Input values are handed out as plain calls; a handler that throws must not end the thread.
    GamepadInputHandler guarded = [handler = std::move(handler)](const GamepadInputValue& input) {
      try {
        handler(input);
      } catch (const std::exception& e) {
        log::warn(log::kLibTarget, "Game-controller input handler failed", {{"error", e.what()}});
      }
    };
    try {
      // The Watcher is a temporary inside the thread, so its udev objects are also released there.
      m_thread = std::thread([handler = std::move(guarded), stop_fd = m_stop_fd]() noexcept {
        set_current_thread_name(kThreadName);
        log::debug(log::kLibTarget, "Game-controller thread started", {{"thread", kThreadFullName}});
        try {
          Watcher(handler, stop_fd).run();
        } catch (const std::exception& e) {
          log::warn(log::kLibTarget, "Game-controller thread failed",
                    {{"thread", kThreadFullName}, {"error", e.what()}});
        }
        log::debug(log::kLibTarget, "Game-controller thread stopped", {{"thread", kThreadFullName}});
      });
    } catch (const std::system_error& e) {
      return std::unexpected(e.what());
    }
    return {};
  }

 private:
  int m_stop_fd = -1;
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<GamepadInputSource> create_evdev_gamepad_source() {
  return std::make_unique<EvdevGamepadSource>();
}

}  // namespace halcyra::platform
