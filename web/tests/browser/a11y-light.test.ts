// The accessibility scan (a11y-scan.ts) of the signed-in screens in the light theme.
import { scanSignedIn } from "./a11y-scan";

scanSignedIn("light");
