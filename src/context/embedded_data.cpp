/*
 * Exposes blobs linked into the program image as views, without copying their bytes. A script's
 * length is the distance between its two labels, while the icon's length comes from a size
 * constant. The blobs are part of the image, so the views stay valid for as long as the program
 * runs.
 */
#include "context/embedded_data.h"

// Symbols defined by the generated assembler unit (embedded_data.S in the build folder), which pulls the
// files in with .incbin. Each blob has a start and an end label; the scripts are followed by a NUL.
extern "C" {
// C linkage keeps the names unmangled, so they match the assembler's labels. An end label only
// marks a position and must not be read through.
#define HALCYRA_EMBEDDED_BLOB(name)  \
  extern const unsigned char name[]; \
  extern const unsigned char name##_end[];
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_01)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_02)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_03)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_04)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_05)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_06)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_07)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_08)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_09)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_10)
HALCYRA_EMBEDDED_BLOB(halcyra_page_script_11)
HALCYRA_EMBEDDED_BLOB(halcyra_default_window_icon)
#undef HALCYRA_EMBEDDED_BLOB
}

namespace halcyra::context {
namespace {

// The length comes from the labels, so a zero byte inside the blob does not cut the text short.
std::string_view blob_text(const unsigned char* start, const unsigned char* end) {
  return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start)};
}

}  // namespace

std::span<const std::string_view, kPageInterfaceScriptCount> page_interface_scripts() {
  // Static because the returned span points into this array, which must outlive the call.
  static const std::array<std::string_view, kPageInterfaceScriptCount> kScripts{
      blob_text(halcyra_page_script_01, halcyra_page_script_01_end),
      blob_text(halcyra_page_script_02, halcyra_page_script_02_end),
      blob_text(halcyra_page_script_03, halcyra_page_script_03_end),
      blob_text(halcyra_page_script_04, halcyra_page_script_04_end),
      blob_text(halcyra_page_script_05, halcyra_page_script_05_end),
      blob_text(halcyra_page_script_06, halcyra_page_script_06_end),
      blob_text(halcyra_page_script_07, halcyra_page_script_07_end),
      blob_text(halcyra_page_script_08, halcyra_page_script_08_end),
      blob_text(halcyra_page_script_09, halcyra_page_script_09_end),
      blob_text(halcyra_page_script_10, halcyra_page_script_10_end),
      blob_text(halcyra_page_script_11, halcyra_page_script_11_end),
  };
  return kScripts;
}

std::span<const std::uint8_t, kDefaultWindowIconSize * kDefaultWindowIconSize * 4>
default_window_icon_rgba() {
  // The icon file and the constant must change together: a size of 32 would mean 32 * 32 * 4 =
  // 4096 bytes.
  return std::span<const std::uint8_t, kDefaultWindowIconSize * kDefaultWindowIconSize * 4>(
      halcyra_default_window_icon, kDefaultWindowIconSize * kDefaultWindowIconSize * 4);
}

}  // namespace halcyra::context
