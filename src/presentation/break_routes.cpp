/*
 * Turns a break theme into the route the break page opens with. The theme "random" is resolved
 * through a draw from the caller's source, or from a per-thread generator when that source is
 * empty. full_break_route does no drawing and would pass "random" on as it stands, so a theme goes
 * through break_background first.
 */
#include "presentation/break_routes.h"

#include <fmt/format.h>

#include <random>

namespace halcyra {

std::uint64_t system_random() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

std::string_view draw_background(const RandomSource& random) {
  const std::uint64_t value = random ? random() : system_random();
  // The mask limits the index to 0..3, matching the four pictures: a value of 6 gives 2,
  // "mountains".
  return kBuiltInBackgrounds[value & 3U];
}

std::string break_background(std::string_view theme, const RandomSource& random) {
  return theme == "random" ? std::string(draw_background(random)) : std::string(theme);
}

std::string encode_query_value(std::string_view value) {
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    // Without the cast, bytes above 0x7F could be negative and format with a sign. Each byte of a
    // UTF-8 character is escaped separately.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                            byte == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded += fmt::format("%{:02X}", byte);
    }
  }
  return encoded;
}

std::string full_break_route(std::string_view background) {
  return "overlay?theme=" + encode_query_value(background);
}

std::string preview_route(std::string_view theme, const RandomSource& random) {
  if (theme == "random") {
    return "overlay?preview=1&theme=" + std::string(draw_background(random));
  }
  return "overlay?preview=1";
}

}  // namespace halcyra
