// The records of the update module: what it keeps, what the native update commands answer, and the
// window shell's updater interface as the module uses it.

/** The last known result of a check or status read. */
export interface UpdateInfo {
  available: boolean;
  version?: string;
  /** Release notes as the manifest carried them: text, never markup. */
  notes?: string;
  date?: string;
}

/** The answer of "check_update_with_logging". */
export interface UpdateCheckResponse {
  available: boolean;
  currentVersion: string;
  latestVersion: string | null;
  downloadUrl: string | null;
  releaseNotes: string | null;
  error: string | null;
}

/** The answer of "download_and_install_update_with_logging". */
export interface UpdateInstallResult {
  success: boolean;
  message: string;
  needsRestart: boolean;
}

/** The payload of "update-progress". */
export interface UpdateDownloadProgress {
  status: 'started' | 'downloading' | 'installing';
  downloadedBytes: number;
  totalBytes: number | null;
  percentage: number | null;
}

/** Download progress as the settings page shows it. */
export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

export type PageDownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

/** An update offered by the window shell's updater interface. */
export interface PageUpdate {
  version: string;
  date?: string | null;
  body?: string | null;
  downloadAndInstall(onEvent: (event: PageDownloadEvent) => void): Promise<unknown>;
}

/** The window shell's updater interface (`__HALCYRA_SHELL__.updater`). */
export interface PageUpdater {
  check(): Promise<PageUpdate | null>;
}
