// Listening insights: the stats screen, the Sound Capsule, the listening
// archive and the Music DNA family. Each screen group is its own lazily loaded
// module (see app/screens); this entry holds what other parts of the client share.

export { formatListeningTime, formatSessionLength } from "./durations";
export {
  daysInMonth,
  isMonthKey,
  monthKeyOf,
  monthLabel,
  monthRange,
  monthTitle,
  neighbourMonths,
  normaliseMonthKey,
  shiftMonth,
  utcDateOf,
} from "./months";
