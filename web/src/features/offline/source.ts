// Where a song is downloaded from: the service's offline source lookup.

import { fetchOfflineSource } from "../../api/endpoints";
import { bestSourceUrl } from "../../api/contracts";
import { DownloadError, MESSAGES } from "./model";

/** The download address of a track, or the `DownloadError` that says why there is none. */
export async function resolveOfflineSource(trackId: string): Promise<string> {
  const result = await fetchOfflineSource(trackId.trim());
  if (!result.ok) {
    const { httpStatus, message } = result.failure;
    if (httpStatus === 403) throw new DownloadError("forbidden", MESSAGES.forbidden);
    if (httpStatus === null) throw new DownloadError("network", message);
    throw new DownloadError("unavailable", message);
  }
  const first = result.value.data[0];
  const url = first ? bestSourceUrl(first) : "";
  if (url === "") throw new DownloadError("unavailable", MESSAGES.noSource);
  return url;
}
