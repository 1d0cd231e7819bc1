// The sound list of the Sound section. It belongs to the page rather than to the section, so that once
// it arrived, showing the section again does not ask for it again; after a failed load the next showing
// tries once more.

import { getAvailableSounds, type SoundOption } from '$lib/commands';

export class AvailableSounds {
  list = $state<SoundOption[]>([]);
  private loaded = false;
  private loading = false;

  /** Called whenever the section is shown. */
  async selected() {
    if (this.loaded || this.loading) return;
    this.loading = true;
    try {
      this.list = await getAvailableSounds();
      this.loaded = true;
    } catch (error) {
      console.error('Failed to load available sounds', error);
    }
    this.loading = false;
  }
}
