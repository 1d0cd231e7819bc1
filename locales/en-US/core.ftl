# Native texts of Halcyra in English (United States).
# Every id here is defined in es-ES/core.ftl as well, in the same order and with the same arguments.

## Tray menu and status lines

tray-pause = Pause
tray-resume = Resume
tray-settings = Settings
tray-quit = Quit
tray-next-short = Next short break: { $mmss }
tray-next-long = Next long break: { $mmss }
posture-reminder = Posture reminder: { $mmss }
tray-label-short-compact = Short
tray-label-long-compact = Long

## Pre-break toast

prebreak-toast-short = Short break in { $mmss }
prebreak-toast-long = Long break in { $mmss }
prebreak-button-skip = Skip
prebreak-button-postpone1 = Postpone 1 min
prebreak-button-postpone5 = Postpone 5 min

## Full-screen notice

notification-break-title = Time for a break!
notification-break-body-short = Exit fullscreen to see your short break reminder
notification-break-body-long = Exit fullscreen to see your long break reminder

## Work time, meetings, No Interruptions and updates

tray-work-today = Worked today: { $time }
tray-clock-out = Clock out in: { $time }
tray-meeting-active = In Meeting - Overlays paused
tray-meeting-short = Meeting
notification-meeting-entered-title = Meeting Detected
notification-meeting-entered-body = Break reminders will be suppressed during your meeting
notification-meeting-exited-title = Meeting Ended
notification-meeting-exited-body = Break reminders are active again
tray-enable-no-interruptions = Enable No Interruptions
tray-disable-no-interruptions = Disable No Interruptions
tray-no-interruptions-short = Focus
tray-update-available = Update Available { $version }

## Light-break panel

overlay-short-break-title = Take a Short Break
overlay-long-break-title = Take a Long Break
overlay-short-break = Short break
overlay-long-break = Long break
overlay-break-paused-by-activity = We detected activity. Break timer is paused until you step away.
light-break-take-break = Take Full Break
light-break-snooze = Snooze
overlay-skip-break = Skip Break
overlay-strict-mode = Strict Mode
overlay-close-preview = Close Preview
