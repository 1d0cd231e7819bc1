// XCB rather than Xlib: a window may disappear between the list and the questions about it, and XCB
// hands each such error back with its reply, where Xlib would send it to the process-wide error handler
// that GDK owns (and that ends the program on errors it did not expect).

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/screen_windows.h"

namespace halcyra::platform {
namespace {

// Lists the windows of one X screen from top to bottom, with process id, class name, size and
// layer, over an XCB connection that the object owns. The constructor interns the atoms once; each
// on_screen_windows() call then gets the ids from stacking_list(), sends a batch of requests for
// each window and lets describe() turn the replies into results. XCB allocates replies with
// malloc, so Reply frees them on each path out. A window whose attributes cannot be read is
// dropped, while another missing reply only leaves its field at the default.
template <typename T>
struct FreeDeleter {
  void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// These values index both kAtomNames and m_atoms, so a new entry needs its name at the same place
// in kAtomNames.
enum AtomIndex : std::size_t {
  kClientListStacking,
  kClientList,
  kWmPid,
  kWindowType,
  kWindowTypeDesktop,
  kWmState,
  kWmStateHidden,
  kAtomCount,
};

constexpr std::array<std::string_view, kAtomCount> kAtomNames{
    "_NET_CLIENT_LIST_STACKING",   "_NET_CLIENT_LIST", "_NET_WM_PID",          "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN",
};

// Cookies of requests already sent for one window. Each is to be redeemed once, since a reply that
// nobody collects stays queued in the connection.
struct Requests {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
  xcb_get_property_cookie_t pid;
  xcb_get_property_cookie_t type;
  xcb_get_property_cookie_t state;
  xcb_get_property_cookie_t wm_class;
};

class EwmhScreenWindows final : public ScreenWindows {
 public:
  // Takes over the connection, which the destructor closes.
  EwmhScreenWindows(xcb_connection_t* connection, xcb_window_t root)
      : m_connection(connection), m_root(root) {
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      // The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE below stands
      // for a failed reply.
      cookies[i] = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(kAtomNames[i].size()),
                                   kAtomNames[i].data());
    }
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
      m_atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
  }

  ~EwmhScreenWindows() override { xcb_disconnect(m_connection); }

  std::expected<std::vector<ScreenWindow>, std::string> on_screen_windows() override {
    // Held for the whole call, so one caller at a time sends and collects on this connection.
    std::lock_guard lock(m_mutex);
    // XCB does not recover a connection that has failed, so later calls end here too.
    if (xcb_connection_has_error(m_connection) != 0) {
      return std::unexpected(std::string("the connection to the X display was lost"));
    }
    std::vector<xcb_window_t> stack = stacking_list();
    // Every question about every window first, then the answers: one round trip for the whole list.
    std::vector<Requests> requests;
    requests.reserve(stack.size());
    for (xcb_window_t window : stack) {
      // The property lengths count 32-bit units: 1 is a single pid, 32 and 64 are that many atoms,
      // and 256 allows 1024 bytes of class text. Four of these cookies share one type, so a swap
      // against the field order of Requests would still compile.
      requests.push_back(Requests{
          xcb_get_window_attributes(m_connection, window),
          xcb_get_geometry(m_connection, window),
          xcb_get_property(m_connection, 0, window, m_atoms[kWmPid], XCB_ATOM_CARDINAL, 0, 1),
          xcb_get_property(m_connection, 0, window, m_atoms[kWindowType], XCB_ATOM_ATOM, 0, 32),
          xcb_get_property(m_connection, 0, window, m_atoms[kWmState], XCB_ATOM_ATOM, 0, 64),
          xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
      });
    }
    std::vector<ScreenWindow> windows;
    // The stacking list runs bottom to top; the answer runs top to bottom.
    for (std::size_t i = requests.size(); i-- > 0;) {
      // The index is tested before it is decremented: three windows give 2, 1, 0, and an empty
      // list never gets here.
      if (auto window = describe(requests[i])) {
        windows.push_back(std::move(*window));
      }
    }
    return windows;
  }

 private:
  // Tries the window manager's stacking list, then its plain client list, which EWMH orders by age
  // rather than by stacking, and last the root's children.
  std::vector<xcb_window_t> stacking_list() {
    for (AtomIndex list : {kClientListStacking, kClientList}) {
      if (m_atoms[list] == XCB_ATOM_NONE) {
        continue;
      }
      Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          m_connection, xcb_get_property(m_connection, 0, m_root, m_atoms[list], XCB_ATOM_WINDOW, 0, 8192),
          nullptr));
      // A property that is not set still brings a reply, with type None and format 0, so these
      // checks move on to the next list. A list that is set but empty is accepted as the answer.
      if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an id takes four, so 40 bytes are 10 windows.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::vector<xcb_window_t>(ids, ids + count);
      }
    }
    // No window manager keeps a list: the root's children, bottom to top, are the top-level windows.
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) {
      return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
  }

  // A missing reply counts as "not set": a failed state query does not hide a window, and a failed
  // type query leaves it in layer 0.
  bool has_atom(const xcb_get_property_reply_t* reply, xcb_atom_t atom) const {
    if (reply == nullptr || reply->format != 32 || atom == XCB_ATOM_NONE) {
      return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) {
      if (atoms[i] == atom) {
        return true;
      }
    }
    return false;
  }

  std::optional<ScreenWindow> describe(const Requests& request) {
    // All six replies are collected before the first return, so a skipped window leaves none
    // behind. Passing null for the error discards it, and a null reply is then the only sign of
    // failure.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, request.attributes, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, request.geometry, nullptr));
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_connection, request.pid, nullptr));
    Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(m_connection, request.type, nullptr));
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(m_connection, request.state, nullptr));
    Reply<xcb_get_property_reply_t> wm_class(xcb_get_property_reply(m_connection, request.wm_class, nullptr));

    // Gone, unmapped or minimised windows are not on screen.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        has_atom(state.get(), m_atoms[kWmStateHidden])) {
      return std::nullopt;
    }
    ScreenWindow window;
    // The length is checked before the value is read, because a window without the property
    // answers with no data.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
      window.owner_pid =
          static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
    }
    window.layer = has_atom(type.get(), m_atoms[kWindowTypeDesktop]) ? -1 : 0;
    if (geometry) {
      window.bounds =
          WindowBounds{static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    }
    if (wm_class && wm_class->format == 8) {
      // WM_CLASS holds the instance name and then the class name, each ending in NUL; the class reads best.
      const auto* text = static_cast<const char*>(xcb_get_property_value(wm_class.get()));
      // The explicit length keeps the NULs inside the value, which the split below depends on.
      const std::string value(text, static_cast<std::size_t>(xcb_get_property_value_length(wm_class.get())));
      const auto split = value.find('\0');
      // For "term", NUL, "Terminal", NUL the split is at 4, the rest starts at 5, and cutting at
      // its NUL leaves "Terminal". Without any NUL the whole value is the name.
      std::string name = split == std::string::npos ? value : value.substr(split + 1);
      if (const auto end = name.find('\0'); end != std::string::npos) {
        name.resize(end);
      }
      // An empty class falls back to the instance name: "term", NUL, NUL gives "term".
      if (name.empty() && split != std::string::npos) {
        name = value.substr(0, split);
      }
      if (!name.empty()) {
        window.owner_name = std::move(name);
      }
    }
    return window;
  }

  std::mutex m_mutex;
  xcb_connection_t* m_connection;
  xcb_window_t m_root;
  std::array<xcb_atom_t, kAtomCount> m_atoms{};
};

}  // namespace

std::expected<std::unique_ptr<ScreenWindows>, std::string> create_ewmh_screen_windows(
    std::optional<std::string> display_name) {
  int screen_number = 0;
  // A null name makes XCB use the DISPLAY variable; the screen number comes from the display name.
  xcb_connection_t* connection = xcb_connect(display_name ? display_name->c_str() : nullptr, &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    // A failed xcb_connect() still returns an object that has to be released.
    xcb_disconnect(connection);
    return std::unexpected(std::string("cannot open the X display"));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // With two screens and screen number 2, two steps bring rem to 0, which is reported as an error
  // below.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return std::unexpected(std::string("the X display has no such screen"));
  }
  return std::make_unique<EwmhScreenWindows>(connection, screens.data->root);
}

}  // namespace halcyra::platform
