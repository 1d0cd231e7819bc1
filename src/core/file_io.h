#pragma once

// Reading and writing the program's own files. Writes replace a file atomically: the new contents go
// to a temporary file in the same folder, which is flushed to disk and renamed over the old one, so a
// crash leaves either the old file or the new one, never a half-written file. A linked file stays
// linked: what is replaced is the file the links finally name, in its own folder.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace halcyra {

// "No such file or directory (os error 2)": how I/O errors are worded in the program's messages.
std::string os_error_text(int error_number);

// Creates `path` (0600) with `contents`, or replaces it keeping its permissions. When `path` is a link,
// each link on the way is followed (a relative target is read against its link's folder) and the file
// they end at is written, so the links stay. Creates the missing parent folders of a path that is no
// link, never those of a link's target. The error text is os_error_text() of the failing step.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view contents);

// Removes the temporary files of write_file_atomically() for `path` that a process killed between
// creating one and renaming it left beside it, or beside the file its links name ("<name>.tmp-" and eight
// letters or digits), and answers how many went. Only for a file that no other process is writing at the
// time.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& path);

// What read_file() takes at most when the caller names no bound of its own: far above any file the program
// keeps, and far below a size that would cost the user's memory.
inline constexpr std::size_t kDefaultReadLimit = std::size_t{16} << 20;

// What read_file() answers for anything but a regular file.
inline constexpr std::string_view kNotARegularFile = "Not a regular file";

// The whole file as bytes; the error text is os_error_text() of the failing step. Only a regular file is
// read (a link is followed to its target): a folder fails with the system's text for one, a named pipe,
// a device or a socket with kNotARegularFile, and the open itself never waits (a pipe with no writer, a
// device). A file of more than `max_bytes` fails with the system's text for a file too large, before any of
// it is read when its size says so, and at the limit when it grows while being read.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes = kDefaultReadLimit);

// The whole file as text: like read_file(), but bytes that are not UTF-8 fail the read with the system's
// text for an illegal byte sequence, so they never reach a record or a reply.
[[nodiscard]] std::expected<std::string, std::string> read_text_file(
    const std::filesystem::path& path, std::size_t max_bytes = kDefaultReadLimit);

// Whether a file exists: true, false when it does not, or an error for any other failure of the query
// (a permission problem, an I/O error), which must not be mistaken for "absent". A link whose target is
// missing is such an error ("<link> is a link to <target>, which does not exist"): the target may be on a
// folder that is not mounted yet.
[[nodiscard]] std::expected<bool, std::string> file_exists(const std::filesystem::path& path);

}  // namespace halcyra
