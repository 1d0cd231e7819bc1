/*
 * Registers the commands that answer whether a meeting is on and which microphones and cameras
 * exist. The first reads the detector from the shared presence state; the others query the devices
 * directly. Device lists are built anew at each call and not kept here, so a refresh is simply
 * another enumeration.
 */
#include "presence/meeting_commands.h"

#include "core/commands.h"
#include "presence/meeting_diagnostics.h"
#include "presence/presence_state.h"

namespace halcyra {

// The device handlers each capture their own copy of `devices` and dereference its members when
// called, so both members must be set.
void register_meeting_commands(CommandRegistry& registry, MeetingDevices devices) {
  registry.add("is_in_meeting", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto state = context.state<PresenceState>();
    // A missing state and a state without a detector are separate failures, each with its own
    // error text.
    if (!state) {
      return std::unexpected(state.error());
    }
    if (!(*state)->meeting_detector) {
      // The set-up steps always place a detector; only a state built by hand lacks one.
      return std::unexpected(
          fmt::format("the meeting detector is not available for command `{}`", context.command()));
    }
    return reply_json((*state)->meeting_detector->is_in_meeting());
  });

  registry.add("get_available_microphones", CommandThread::Main, [devices](CommandContext&) -> CommandReply {
    auto microphones = enumerate_audio_devices(*devices.microphones);
    if (!microphones) {
      return std::unexpected(microphones.error());
    }
    return reply_json(*microphones);
  });

  registry.add("get_available_cameras", CommandThread::Main, [devices](CommandContext&) -> CommandReply {
    return reply_json(enumerate_video_devices(*devices.cameras));
  });

  registry.add("refresh_meeting_devices", CommandThread::Main, [devices](CommandContext&) -> CommandReply {
    auto microphones = enumerate_audio_devices(*devices.microphones);
    // A microphone error fails the whole command before the cameras are listed; there is no
    // partial reply.
    if (!microphones) {
      return std::unexpected(microphones.error());
    }
    // A two-element array: [microphones, cameras].
    std::vector<std::vector<MediaDevice>> lists{std::move(*microphones),
                                                enumerate_video_devices(*devices.cameras)};
    return reply_json(lists);
  });

  registry.add("get_meeting_detection_diagnostics", CommandThread::Main,
               [devices](CommandContext&) -> CommandReply {
                 return reply_json(meeting_detection_diagnostics(*devices.microphones));
               });
}

}  // namespace halcyra
