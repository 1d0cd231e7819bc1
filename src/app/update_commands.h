#pragma once

// The two native update commands: "check_update_with_logging" asks the updater whether a newer version
// is published, "download_and_install_update_with_logging" checks again and has the updater download,
// verify and install it while "update-progress" events tell every page how far it got. Both write every
// step to the log and never reject a call: a failure is reported inside the answer. Neither touches the
// update status kept with the tray nor restarts the program.
//
// A check may wait half a minute for a server and a download much longer, so the registered commands
// run on a network lane of their own (net/send_lane.h), one call after the other, and answer when their
// work ends; they never hold a worker of the task runtime, which other commands, sounds and
// notifications share. The lane starts with the first call and goes with the registry; the program's
// ways out end its transfer first (net::stop_all_transfers), and a call still queued then is answered
// with that failure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_types.h"
#include "core/json/declare.h"
#include "updater/updater.h"

namespace halcyra {

struct UpdateCheckResponse {
  bool available = false;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> download_url;  // never reported
  std::optional<std::string> release_notes;
  std::optional<std::string> error;

  bool operator==(const UpdateCheckResponse&) const = default;
  static const json::RecordSchema<UpdateCheckResponse>& json_schema();
};

struct UpdateInstallResult {
  bool success = false;
  std::string message;
  bool needs_restart = false;

  bool operator==(const UpdateInstallResult&) const = default;
  static const json::RecordSchema<UpdateInstallResult>& json_schema();
};

// The payload of "update-progress".
struct UpdateDownloadProgress {
  std::string status;  // "started", "downloading", "installing"
  std::uint64_t downloaded_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  std::optional<double> percentage;  // written as null when not finite

  bool operator==(const UpdateDownloadProgress&) const = default;
  static const json::RecordSchema<UpdateDownloadProgress>& json_schema();
};

inline constexpr std::string_view kUpdateProgressEvent = "update-progress";
// At most this many update calls wait for the lane; one more is answered at once with a failure.
inline constexpr std::size_t kUpdateQueueCapacity = 8;

struct UpdateCommandServices {
  // The running version as text ("1.0.3").
  std::string current_version;
  // The registered updater, or why there is none.
  std::function<std::expected<std::shared_ptr<updater::Updater>, std::string>()> obtain_updater;
  // Sends an event to every page; a failure is ignored.
  std::function<void(std::string_view event, std::string payload_json)> emit;
};

// The detail shown for a failed download or installation, found from the failure's display text
// ("Permission denied" and the like).
std::string install_failure_detail(std::string_view display_text);

UpdateCheckResponse check_update_with_logging(const UpdateCommandServices& services);
UpdateInstallResult download_and_install_update_with_logging(const UpdateCommandServices& services);

void register_update_commands(CommandRegistry& registry, UpdateCommandServices services);

}  // namespace halcyra
