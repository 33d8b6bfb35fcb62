// The accessibility scan (a11y-scan.ts) of the signed-in screens in the dark theme, and of the signed-out ones.
import { scanSignedIn, scanSignedOut } from "./a11y-scan";

scanSignedIn("dark");
scanSignedOut();
