#include "i18n/utf8_lossy.h"

namespace halcyra {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;      // 0 for a byte that never starts a sequence
  unsigned char low = 0;   // the range allowed for the second byte, which rules out overlong forms,
  unsigned char high = 0;  // surrogates and values past U+10FFFF
};

LeadByte classify(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF)
    return {2, 0x80, 0xBF};
  if (byte == 0xE0)
    return {3, 0xA0, 0xBF};
  if (byte == 0xED)
    return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF)
    return {3, 0x80, 0xBF};
  if (byte == 0xF0)
    return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3)
    return {4, 0x80, 0xBF};
  if (byte == 0xF4)
    return {4, 0x80, 0x8F};
  return {0};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    LeadByte lead = classify(byte);
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Walk the continuation bytes; the first one that does not fit ends the bad part and is looked at
    // again as the start of whatever follows.
    std::size_t end = i + 1;
    bool complete = true;
    for (std::size_t k = 1; k < lead.length; ++k, ++end) {
      if (end >= bytes.size()) {
        complete = false;
        break;
      }
      auto next = static_cast<unsigned char>(bytes[end]);
      unsigned char low = k == 1 ? lead.low : 0x80;
      unsigned char high = k == 1 ? lead.high : 0xBF;
      if (next < low || next > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(bytes.substr(i, lead.length));
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

}  // namespace halcyra
