// Time as the pages show it. Seconds are whole, non-negative numbers; fractions are dropped.

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** "MM:SS"; minutes are not capped at 59, so an hour is "60:00". */
export function formatTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

/** "1h 5m" from an hour on, otherwise "5m"; leftover seconds are dropped. */
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  return hours > 0 ? `${hours}h ${minutes}m` : `${minutes}m`;
}
