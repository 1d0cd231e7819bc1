// The settings page's save queue: every edit restarts a one-second wait, so a slider drag or a typed
// number ends in one save of the whole record; at most one save is in flight, and while it runs only the
// newest snapshot waits for its turn.

export const AUTO_SAVE_DELAY = 1000;
export const SAVE_TIMEOUT_MS = 15000;
export const STATUS_CLEAR_MS = 2000;

export type SaveStatus = 'saved' | 'error' | null;

export interface AutosaveState {
  isSaving: boolean;
  saveStatus: SaveStatus;
}

export interface AutosaveDeps<T> {
  /** The current editing copy, or null before the first load. */
  current(): T | null;
  /**
   * Stores the record; rejects with the native refusal text, which goes to the console only: it is an
   * English text written for the log (a field name, a JSON type), not for the user.
   */
  save(snapshot: T): Promise<unknown>;
  /** A save succeeded and no edit came after its snapshot: the page may take the saved values. */
  saved(snapshot: T): void;
  /** Called whenever the visible state changes. */
  onState(state: AutosaveState): void;
  log?: Pick<Console, 'error'>;
}

export class Autosave<T extends object> {
  private editVersion = 0;
  private initialized = false;
  private saveTimeout: ReturnType<typeof setTimeout> | null = null;
  private statusTimeout: ReturnType<typeof setTimeout> | null = null;
  private saveInProgress = false;
  private queuedSave: { snapshot: T; version: number } | null = null;
  private destroyed = false;
  private state: AutosaveState = { isSaving: false, saveStatus: null };

  constructor(private readonly deps: AutosaveDeps<T>) {}

  /** Saves may be scheduled from now on (after the first load). */
  start(): void {
    this.initialized = true;
  }

  /** Whether an edit is waiting for its debounce or a save is running. */
  get busy(): boolean {
    return this.saveTimeout !== null || this.saveInProgress || this.queuedSave !== null;
  }

  /** Counts an edit of the editing copy and schedules its save. */
  handleInput(): void {
    this.editVersion += 1;
    this.schedule();
  }

  /** Stops every timer; a save still waiting for its debounce is dropped. */
  destroy(): void {
    this.destroyed = true;
    if (this.saveTimeout) clearTimeout(this.saveTimeout);
    if (this.statusTimeout) clearTimeout(this.statusTimeout);
    this.saveTimeout = null;
    this.statusTimeout = null;
    this.queuedSave = null;
  }

  private setState(patch: Partial<AutosaveState>): void {
    this.state = { ...this.state, ...patch };
    this.deps.onState(this.state);
  }

  private schedule(): void {
    if (!this.initialized || this.destroyed || !this.deps.current()) return;
    if (this.saveTimeout) clearTimeout(this.saveTimeout);
    this.saveTimeout = setTimeout(() => {
      this.saveTimeout = null;
      const current = this.deps.current();
      if (!current) return;
      const snapshot = { ...current };
      const version = this.editVersion;
      if (this.saveInProgress) {
        this.queuedSave = { snapshot, version };
        return;
      }
      void this.perform(snapshot, version);
    }, AUTO_SAVE_DELAY);
  }

  private async perform(snapshot: T, version: number): Promise<void> {
    this.saveInProgress = true;
    this.setState({ isSaving: true, saveStatus: null });
    let timer: ReturnType<typeof setTimeout> | null = null;
    try {
      const timeout = new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error('save_timeout')), SAVE_TIMEOUT_MS);
      });
      await Promise.race([this.deps.save(snapshot), timeout]);
      if (this.editVersion === version) this.deps.saved({ ...snapshot });
      this.state = { ...this.state, saveStatus: 'saved' };
    } catch (error) {
      (this.deps.log ?? console).error('Failed to save settings', error);
      this.state = { ...this.state, saveStatus: 'error' };
    } finally {
      if (timer) clearTimeout(timer);
    }
    this.saveInProgress = false;
    if (this.destroyed) return;
    const next = this.queuedSave;
    if (next) {
      this.queuedSave = null;
      void this.perform(next.snapshot, next.version);
      return;
    }
    this.setState({ isSaving: false });
    if (this.statusTimeout) clearTimeout(this.statusTimeout);
    this.statusTimeout = setTimeout(() => {
      this.statusTimeout = null;
      this.setState({ saveStatus: null });
    }, STATUS_CLEAR_MS);
  }
}
