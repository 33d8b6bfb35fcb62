// The accessibility scan (a11y-scan.ts) with each overlay, Account tab and player view open, in the dark theme.
import { scanOverlays } from "./a11y-scan";

scanOverlays("dark");
