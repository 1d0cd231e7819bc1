/*
 * Runs update checks and installations on one background lane and turns their outcome into JSON
 * answers. Each registered command is a deferred body that queues its function; the lane's thread
 * then obtains the updater, asks it for a newer version and, for an installation, downloads it
 * while progress events go out. Both commands share one services record and one lane, so their
 * calls run one after the other. A failure, a full queue or a dropped call is answered in the same
 * shape as a normal result.
 */
#include "app/update_commands.h"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <utility>

#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "core/text.h"
#include "net/send_lane.h"
#include "net/transfer.h"

namespace halcyra {
namespace {

// An optional value the way the log shows it: present or not, then the value.
log::FieldValue optional_field(const std::optional<std::string>& value) {
  // The value is wrapped by hand, so a version 1.2 becomes Some("1.2") with its quotes inside; the
  // field is then marked as not text because the wrapper itself is no string value.
  log::FieldValue field(value ? "Some(" + debug_quoted(*value) + ")" : std::string("None"));
  field.is_text = false;
  return field;
}

template <typename T>
log::FieldValue optional_number_field(const std::optional<T>& value) {
  log::FieldValue field(value ? "Some(" + log::FieldValue(*value).text + ")" : std::string("None"));
  field.is_text = false;
  return field;
}

// Without an `emit` function the download goes on and only its progress reports are lost.
void emit_progress(const UpdateCommandServices& services, const UpdateDownloadProgress& progress) {
  if (services.emit) {
    services.emit(kUpdateProgressEvent, json::to_text(progress));
  }
}

struct Detail {
  std::string_view contains;
  std::string_view detail;
};

constexpr std::string_view kPermissionDetail =
    "Permission denied. The updater cannot write to the installation directory.\n"
    "This is a known issue with RPM packages on Fedora.";

// Order matters, as the first row whose phrase occurs in the text wins. "PackageInstallFailed:
// Permission denied" therefore gives the package detail and not the permission one.
constexpr std::array<Detail, 5> kDetails{{
    {"PackageInstallFailed",
     "Package installation failed. This may be due to:\n"
     "- Missing root/admin privileges (pkexec dialog was cancelled)\n"
     "- Package manager (rpm/dpkg) reported an error\n"
     "- Incompatible package architecture"},
    {"AuthenticationFailed",
     "Authentication failed. The password dialog was cancelled or invalid credentials provided."},
    {"InvalidUpdaterFormat", "Downloaded file is not a valid package format for this system."},
    {"Permiso denegado", kPermissionDetail},
    {"Permission denied", kPermissionDetail},
}};

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The quoted names are the JSON keys: renaming a member leaves the output alone, changing a
// string does not.
const json::RecordSchema<UpdateCheckResponse>& UpdateCheckResponse::json_schema() {
  static const json::RecordSchema<UpdateCheckResponse> schema(
      "UpdateCheckResponse", {json::field("available", &UpdateCheckResponse::available),
                              json::field("currentVersion", &UpdateCheckResponse::current_version),
                              json::field("latestVersion", &UpdateCheckResponse::latest_version),
                              json::field("downloadUrl", &UpdateCheckResponse::download_url),
                              json::field("releaseNotes", &UpdateCheckResponse::release_notes),
                              json::field("error", &UpdateCheckResponse::error)});
  return schema;
}

const json::RecordSchema<UpdateInstallResult>& UpdateInstallResult::json_schema() {
  static const json::RecordSchema<UpdateInstallResult> schema(
      "UpdateInstallResult", {json::field("success", &UpdateInstallResult::success),
                              json::field("message", &UpdateInstallResult::message),
                              json::field("needsRestart", &UpdateInstallResult::needs_restart)});
  return schema;
}

const json::RecordSchema<UpdateDownloadProgress>& UpdateDownloadProgress::json_schema() {
  static const json::RecordSchema<UpdateDownloadProgress> schema(
      "UpdateDownloadProgress", {json::field("status", &UpdateDownloadProgress::status),
                                 json::field("downloadedBytes", &UpdateDownloadProgress::downloaded_bytes),
                                 json::field("totalBytes", &UpdateDownloadProgress::total_bytes),
                                 json::field("percentage", &UpdateDownloadProgress::percentage)});
  return schema;
}

// Searches for each phrase anywhere in the text, with case respected. When no row matches, the
// updater's own words are returned unchanged, so an unknown failure is still explained.
std::string install_failure_detail(std::string_view display_text) {
  for (const auto& [contains, detail] : kDetails) {
    if (display_text.find(contains) != std::string_view::npos) {
      return std::string(detail);
    }
  }
  return std::string(display_text);
}

UpdateCheckResponse check_update_with_logging(const UpdateCommandServices& services) {
  UpdateCheckResponse response;
  // Set before anything can fail, so that failed answers name the running version too.
  response.current_version = services.current_version;
  log::info(log::kLibTarget, "Checking for updates from the native side",
            {{"current_version", services.current_version}});
  // An empty `obtain_updater` would throw when called, so it is tested first and reported like any
  // updater that could not be obtained.
  auto updater = services.obtain_updater ? services.obtain_updater()
                                         : std::unexpected(std::string("the updater is not available"));
  if (!updater) {
    log::error(log::kLibTarget, "Failed to get updater instance", {{"error", updater.error()}});
    response.error = "Failed to get updater: " + updater.error();
    return response;
  }
  log::info(log::kLibTarget, "Updater instance obtained, checking for updates...");
  auto checked = (*updater)->check();
  if (!checked) {
    log::error(log::kLibTarget, "Update check failed", {{"error", checked.error()}});
    response.error = "Update check failed: " + checked.error();
    return response;
  }
  // Two layers: the outer result says whether the check worked, the inner one whether it found an
  // update. An empty inner one is a success, so `error` stays unset.
  if (!*checked) {
    log::info(log::kLibTarget, "No update available, already on latest version",
              {{"current_version", services.current_version}});
    return response;
  }
  const updater::Update& update = **checked;
  log::info(log::kLibTarget, "Update available!",
            {{"version", update.version}, {"current_version", update.current_version}});
  log::debug(log::kLibTarget, "Update details",
             {{"date", optional_field(update.date)}, {"body", optional_field(update.notes)}});
  response.available = true;
  response.latest_version = update.version;
  response.release_notes = update.notes;
  return response;
}

// Makes its own check and takes nothing over from an earlier one, so the version installed is the
// one offered now, which may differ from the one a page showed before.
UpdateInstallResult download_and_install_update_with_logging(const UpdateCommandServices& services) {
  log::info(log::kLibTarget, "Downloading and installing an update from the native side");
  auto updater = services.obtain_updater ? services.obtain_updater()
                                         : std::unexpected(std::string("the updater is not available"));
  if (!updater) {
    log::error(log::kLibTarget, "Failed to get updater instance", {{"error", updater.error()}});
    return {false, "Failed to get updater: " + updater.error(), false};
  }
  log::info(log::kLibTarget, "Checking for update before download...");
  auto checked = (*updater)->check();
  if (!checked) {
    log::error(log::kLibTarget, "Failed to check for update", {{"error", checked.error()}});
    return {false, "Failed to check for update: " + checked.error(), false};
  }
  if (!*checked) {
    log::info(log::kLibTarget, "No update available to install");
    return {false, "No update available", false};
  }
  const updater::Update update = std::move(**checked);
  log::info(log::kLibTarget, "Update found, preparing to download", {{"version", update.version}});
  log::info(log::kLibTarget, "Starting download and install...", {{"version", update.version}});

  // The updater calls both callbacks on the task that drives the download, one after the other.
  bool first_chunk = true;
  // Taken from the first chunk and kept, so all percentages of one download are measured against
  // the same size; none when no size was declared.
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t downloaded_bytes = 0;
  const auto on_chunk = [&](std::size_t chunk_length, std::optional<std::uint64_t> declared_size) {
    // The first chunk gives two events. With 1000 bytes declared and chunks of 250, the pages get
    // "started" with 0 bytes, then "downloading" with 250 bytes and 25 percent, then 500 bytes and
    // 50 percent.
    if (first_chunk) {
      first_chunk = false;
      total_bytes = declared_size;
      log::info(log::kLibTarget, "Download started",
                {{"content_length", optional_number_field(declared_size)}});
      emit_progress(services, {"started", 0, declared_size, std::nullopt});
    }
    downloaded_bytes += chunk_length;
    std::optional<double> percentage;
    if (total_bytes) {
      // Both counts become doubles before the division, as whole-number division would give 0
      // until the end. A declared size of 0 gives a value that is not finite, which goes out as
      // null.
      percentage = static_cast<double>(downloaded_bytes) / static_cast<double>(*total_bytes) * 100.0;
    }
    log::debug(log::kLibTarget, "Download progress",
               {{"downloaded_bytes", downloaded_bytes},
                {"chunk_length", chunk_length},
                {"total_bytes", optional_number_field(total_bytes)},
                {"percentage", optional_number_field(percentage)}});
    emit_progress(services, {"downloading", downloaded_bytes, total_bytes, percentage});
  };
  const auto on_finish = [&] {
    log::info(log::kLibTarget, "Download finished, starting installation");
    emit_progress(services, {"installing", 0, std::nullopt, 100.0});
  };
  // Both callbacks refer to locals of this function, so the updater may call them only until this
  // call returns.
  auto installed = (*updater)->download_and_install(update, on_chunk, on_finish);
  if (!installed) {
    log::error(log::kLibTarget, "Update installation failed", {{"error", installed.error()}});
    return {false, "Installation failed: " + install_failure_detail(installed.error()), false};
  }
  log::info(log::kLibTarget, "Update installed successfully!");
  return {true, fmt::format("Update to version {} installed successfully", update.version), true};
}

namespace {

constexpr std::string_view kUpdateQueueFull = "too many update requests are waiting";

// The two commands' services and their lane. The lane is last, so that its thread has ended before the
// services it uses go.
struct UpdateCommandLane {
  explicit UpdateCommandLane(UpdateCommandServices given) : services(std::move(given)) {}

  const UpdateCommandServices services;
  net::SendLane lane{"halcyra-updates", kUpdateQueueCapacity};
};

// A call on the lane: answered once, by its run, or when the lane drops it unrun (the program is
// ending) with the failure `unrun` gives for the reason.
class LaneCall {
 public:
  LaneCall(ReplySink reply, std::function<CommandReply(std::string_view reason)> unrun)
      : m_reply(std::move(reply)), m_unrun(std::move(unrun)) {}
  // Runs when the last copy of the queued send goes. After an answer the sink is empty and nothing
  // happens; otherwise the caller is still waiting and gets the stopped text.
  ~LaneCall() {
    if (m_reply) {
      m_reply(m_unrun(net::kStoppedText));
    }
  }
  LaneCall(const LaneCall&) = delete;
  LaneCall& operator=(const LaneCall&) = delete;

  // Empties `m_reply` before calling the sink, so the destructor finds nothing left to answer.
  // Call it at most once: afterwards there is no sink to call.
  void answer(CommandReply reply) { std::exchange(m_reply, nullptr)(std::move(reply)); }

 private:
  ReplySink m_reply;
  std::function<CommandReply(std::string_view reason)> m_unrun;
};

// Queues `run` on the update lane. A full queue answers at once with the failure `unrun` gives.
DeferredCommandBody on_update_lane(std::shared_ptr<UpdateCommandLane> shared,
                                   std::function<CommandReply(const UpdateCommandServices&)> run,
                                   std::function<CommandReply(std::string_view reason)> unrun) {
  return [shared = std::move(shared), run = std::move(run), unrun = std::move(unrun)](CommandContext& context,
                                                                                      ReplySink reply) {
    // Shared because the send is copied into the queue and a LaneCall cannot be copied.
    auto call = std::make_shared<LaneCall>(std::move(reply), unrun);
    // The send holds the services, not the lane: the last owner of the lane must never be its own thread.
    const UpdateCommandServices* services = &shared->services;
    const auto send = [call, services, run, unrun](std::stop_token) {
      CommandReply answer;
      try {
        // An exception from `run` becomes a failure in the command's own answer shape, with the
        // exception's text as the reason.
        answer = run(*services);
      } catch (const std::exception& e) {
        answer = unrun(e.what());
      }
      // Outside the try block, so an exception from the sink is not taken for a failure of `run`
      // and answered again.
      call->answer(std::move(answer));
    };
    if (!shared->lane.push(send)) {
      log::warn(log::kLibTarget, "Update request refused",
                {{"command", context.command()}, {"error", kUpdateQueueFull}});
      // Answering here also keeps the destructor from giving the stopped text as the reason when
      // the refused call goes.
      call->answer(unrun(kUpdateQueueFull));
    }
  };
}

}  // namespace

void register_update_commands(CommandRegistry& registry, UpdateCommandServices services) {
  // One lane for both commands, so an installation waits for a running check and the other way
  // round. Each command's body keeps a share of it.
  auto shared = std::make_shared<UpdateCommandLane>(std::move(services));
  registry.add_deferred(
      "check_update_with_logging",
      on_update_lane(
          shared,
          [](const UpdateCommandServices& given) { return reply_json(check_update_with_logging(given)); },
          [current = shared->services.current_version](std::string_view reason) {
            // Built from scratch, as no finished response exists for such a call. A full queue
            // gives "Update check failed: too many update requests are waiting", next to the
            // version copied at registration.
            UpdateCheckResponse response;
            response.current_version = current;
            response.error = "Update check failed: " + std::string(reason);
            return reply_json(response);
          }));
  registry.add_deferred("download_and_install_update_with_logging",
                        on_update_lane(
                            shared,
                            [](const UpdateCommandServices& given) {
                              return reply_json(download_and_install_update_with_logging(given));
                            },
                            [](std::string_view reason) {
                              // Uses the prefix of a failed check, so a refused installation reads
                              // like one that stopped at its check.
                              return reply_json(UpdateInstallResult{
                                  false, "Failed to check for update: " + std::string(reason), false});
                            }));
}

}  // namespace halcyra
