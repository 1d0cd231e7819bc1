// The settings page's install button: the installation through the native side on Linux (its
// "update-progress" payloads turned into downloaded and total bytes), through the window shell's updater
// elsewhere. Both relaunch the program once the update is installed.

import { writable } from 'svelte/store';
import {
  downloadAndInstallUpdate,
  downloadAndInstallWithLogging,
  type DownloadProgress
} from '$lib/updater';

export async function installUpdate(
  isLinuxPlatform: boolean,
  onProgress: (progress: DownloadProgress) => void
): Promise<void> {
  onProgress({ downloaded: 0, total: null });
  if (!isLinuxPlatform) {
    await downloadAndInstallUpdate(onProgress);
    return;
  }
  try {
    const result = await downloadAndInstallWithLogging((payload) =>
      onProgress({ downloaded: payload.downloadedBytes, total: payload.totalBytes })
    );
    if (!result.success) {
      console.error('Failed to install update:', result.message);
    }
  } catch (error) {
    console.error('Failed to install update:', error);
  }
}

/**
 * The running installation's progress, shared by the General banner and the About section so that an
 * installation started in one shows in the other.
 */
export const updateDownloadProgress = writable<DownloadProgress | null>(null);

/** The install button of either section. */
export function installFromSettings(isLinuxPlatform: boolean): Promise<void> {
  return installUpdate(isLinuxPlatform, (progress) => updateDownloadProgress.set(progress));
}

/** The General banner's progress text: the percentage, or nothing yet while the size is unknown. */
export function progressPercent(progress: DownloadProgress): number | null {
  return progress.total === null || progress.total <= 0 ? null : progressWidth(progress);
}

/** The progress bar's width in per cent: half while the size is unknown. */
export function progressWidth(progress: DownloadProgress): number {
  if (progress.total === null || progress.total <= 0) {
    return 50;
  }
  return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
}
