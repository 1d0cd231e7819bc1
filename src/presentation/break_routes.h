#pragma once

// The routes and scripts of the break page: which picture a break shows and how the native side asks a
// break page to show itself.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace halcyra {

// A source of 64-bit random values; tests pass a fixed one.
using RandomSource = std::function<std::uint64_t()>;
// The process's own source (seeded from the system once per thread).
std::uint64_t system_random();

// The built-in break pictures, in the order a draw indexes them.
inline constexpr std::string_view kBuiltInBackgrounds[] = {"forest", "ocean", "mountains", "desert"};

// One of the built-in pictures, chosen by the value's two lowest bits.
std::string_view draw_background(const RandomSource& random);

// The theme as stored, or a drawn picture for "random".
std::string break_background(std::string_view theme, const RandomSource& random);

// A query value with everything but the unreserved characters percent-encoded, so that no stored theme
// can add to or end the query ("&", "#", "?", "=").
std::string encode_query_value(std::string_view value);

// "overlay?theme=" and the (encoded) background.
std::string full_break_route(std::string_view background);
// "overlay?preview=1&theme=" and a drawn picture for the theme "random"; "overlay?preview=1" for any
// other, so that the page takes the theme and the custom picture from the settings.
std::string preview_route(std::string_view theme, const RandomSource& random);

// Evaluated in a break page each time its window is shown: runs the page's show hook, or leaves a flag
// for the hook that the page has not registered yet.
inline constexpr std::string_view kScheduleShowScript =
    "if (window.__halcyraScheduleShow) { window.__halcyraScheduleShow(); } else { "
    "window.__halcyraPendingShow "
    "= true; }";

// Runs before any of the page's own scripts in every break window: the document is dark from its first
// frame, so no white shows before the page paints.
inline constexpr std::string_view kPrePaintScript = R"((function () {
  var paint = function () {
    if (document.documentElement) { document.documentElement.style.backgroundColor = '#0f2027'; }
    if (document.body) { document.body.style.backgroundColor = '#0f2027'; }
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', paint, { once: true });
  } else {
    paint();
  }
})();)";

}  // namespace halcyra
