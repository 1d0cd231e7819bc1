#pragma once

// Importing a picture the user picked as the break background: the file is copied into the "backgrounds"
// folder of the data folder as "custom.<extension>", where the window shell serves it to the break page.
// The settings page then stores the returned path in the settings.
//
// The path comes from a page, so it is handled with care: only a regular file is read (a pipe or a
// device would block the main thread or never end), the extension is taken from the file name alone and
// kept only when it is a short run of letters and digits, and the copy goes to a temporary file that is
// renamed into place, so that the destination is never written through a link and never half-written.

#include <expected>
#include <filesystem>
#include <string>

namespace halcyra {

inline constexpr std::string_view kBackgroundsFolder = "backgrounds";

// The extension the copy gets: the source file name's text after its last dot, case kept, when that is
// 1 to 10 ASCII letters or digits; "jpg" otherwise (no extension, or anything else).
std::string background_extension(const std::filesystem::path& source);

// Copies `source` to `data_dir`/backgrounds/custom.<extension>, replacing a file of that name, and
// answers the copy's full path as text (invalid UTF-8 replaced). Errors: "Selected file does not exist"
// when the file cannot be looked at; "Selected file is larger than 50 MiB" for a picture that the window
// shell would not serve (kMaxBackgroundPictureBytes); otherwise the system's text of the failing step.
// When the source already is that file, its path is answered without copying. A copy may take a while:
// call it off the main thread.
std::expected<std::string, std::string> import_custom_background(const std::filesystem::path& source,
                                                                 const std::filesystem::path& data_dir);

}  // namespace halcyra
