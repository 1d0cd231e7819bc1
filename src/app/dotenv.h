#pragma once

// The optional ".env" file: NAME=value lines loaded into the environment at start. Only the settings
// this program reads are taken from it, since the environment also reaches GTK, WebKit's helper processes
// and the crash monitor; any other name is ignored and reported.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halcyra {

// The names a ".env" file may set.
inline constexpr std::string_view kDotenvNames[] = {
    "HALCYRA_LOG", "HALCYRA_LOG_TO_FILE", "HALCYRA_DISTRIBUTION_CHANNEL", "POSTHOG_API_KEY", "POSTHOG_HOST"};

using DotenvEntries = std::vector<std::pair<std::string, std::string>>;

// Reads the text: blank lines and lines starting with "#" are skipped, "export " before a name is
// allowed, a value may be in single quotes (taken as written) or double quotes (with \" \\ \n escapes);
// an unquoted value is trimmed. The error names the first line that cannot be read.
std::expected<DotenvEntries, std::string> parse_dotenv(std::string_view text);

// The first ".env" in `start` or one of its parents.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Sets each allowed name that is not set yet; returns the names that were ignored as not ours.
std::vector<std::string> apply_dotenv(const DotenvEntries& entries);

// Finds, reads and applies ".env" from the current folder up, writing the "[logging] " lines of the log
// set-up to standard error.
void load_dotenv_file();

}  // namespace halcyra
