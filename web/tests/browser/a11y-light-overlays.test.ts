// The accessibility scan (a11y-scan.ts) with each overlay, Account tab and player view open, in the light theme.
import { scanOverlays } from "./a11y-scan";

scanOverlays("light");
