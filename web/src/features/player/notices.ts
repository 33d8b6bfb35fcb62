// Short messages the player shows as toasts; the app frame installs the sink.

let sink: (message: string) => void = () => {};

export function installPlayerNotices(next: ((message: string) => void) | null): void {
  sink = next ?? (() => {});
}

export function showPlayerNotice(message: string): void {
  sink(message);
}
