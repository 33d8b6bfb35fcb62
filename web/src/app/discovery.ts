// Joins the radio to the collection pieces: their "Go to … radio" entries
// start stations. The radio module loads when a station is first started.

import type { RadioSeedType } from "../api/contracts";
import { connectCollectionLinks } from "../features/collection";

export function connectRadio(): void {
  connectCollectionLinks({
    startRadio: (seedType: RadioSeedType, seedId: string) => import("../features/radio").then((radio) => radio.startRadio(seedType, seedId)),
  });
}
