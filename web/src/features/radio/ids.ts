const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether an id names a radio station (a UUID). */
export function isStationId(id: string | null): id is string {
  return id !== null && UUID.test(id);
}
