// The device lists of the Meeting Detection section. They belong to the page rather than to the section,
// so that leaving the section and coming back keeps them: after the first refresh (answered or not) only
// the refresh button asks again.

import {
  getMeetingDetectionDiagnostics,
  refreshMeetingDevices,
  type MediaDevice,
  type MeetingDetectionDiagnostics
} from '$lib/commands';

export class MeetingDevices {
  microphones = $state<MediaDevice[]>([]);
  cameras = $state<MediaDevice[]>([]);
  refreshing = $state(false);
  loaded = $state(false);
  diagnostics = $state<MeetingDetectionDiagnostics | null>(null);
  private diagnosticsLoaded = false;

  /** Called whenever the section is shown, whether detection is on or off. */
  selected(isLinux: boolean) {
    if (!this.loaded && !this.refreshing) void this.refresh();
    if (isLinux && !this.diagnosticsLoaded) {
      this.diagnosticsLoaded = true;
      getMeetingDetectionDiagnostics()
        .then((diagnostics) => (this.diagnostics = diagnostics))
        .catch((error) => console.error('Failed to load meeting detection diagnostics', error));
    }
  }

  async refresh() {
    if (this.refreshing) return;
    this.refreshing = true;
    try {
      const [microphones, cameras] = await refreshMeetingDevices();
      this.microphones = microphones;
      this.cameras = cameras;
    } catch (error) {
      console.error('Failed to refresh meeting devices', error);
    }
    this.loaded = true;
    this.refreshing = false;
  }

  /** The box above the lists on Linux when no device was found: why, as far as the diagnostics tell. */
  get linuxNotice(): 'missingTools' | 'noDevices' | null {
    const linux = this.diagnostics?.linux;
    if (!linux || this.microphones.length > 0 || this.cameras.length > 0) return null;
    return linux.pwDumpAvailable || linux.pactlAvailable ? 'noDevices' : 'missingTools';
  }
}

/**
 * The excluded-device list after the user toggled one device: the settings store only the excluded ones,
 * so every device counts until it is unticked.
 */
export function toggleExcluded(excluded: readonly string[], id: string): string[] {
  return excluded.includes(id) ? excluded.filter((other) => other !== id) : [...excluded, id];
}
