#pragma once

// The optional ".env" file: NAME=value lines loaded into the environment at start. Only the settings
// this program reads are taken from it, since the environment also reaches GTK, WebKit's helper processes
// and the crash monitor; any other name is ignored and reported.

#include <sys/types.h>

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

// The first ".env" in `start` or one of its parents. A folder of that name (a common name for a Python
// environment) is passed over; anything else is found, to be judged by dotenv_refusal().
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Why a found ".env" must not be read, judged on its status: it sets what this program logs and where
// its usage events go, so only a regular file that belongs to `user` and that no one else may change is
// trusted. A ".env" in a shared folder could otherwise be put there by anyone. None when it may be read.
std::optional<std::string> dotenv_refusal(mode_t mode, uid_t owner, uid_t user);

// Sets each allowed name that is not set yet; returns the names that were ignored as not ours.
std::vector<std::string> apply_dotenv(const DotenvEntries& entries);

// Finds, reads and applies ".env" from the current folder up, writing the "[logging] " lines of the log
// set-up to standard error. A file that dotenv_refusal() turns down is skipped with a warning, and no
// other ".env" is looked for.
void load_dotenv_file();

}  // namespace halcyra
