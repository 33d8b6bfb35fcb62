// Listening insights computed from the play history: stats, Sound Capsule, archive, music DNA, time machine.
import { clock } from '../clock.ts';
import type { PlayEvent, Track } from '../data/types.ts';
import { invalid } from '../errors.ts';
import type { Router } from '../router.ts';
import type { World } from '../world.ts';

const DAY = 86_400_000;
const PERIODS = { '7d': 7, '30d': 30, '90d': 90, '1y': 365, all: 100_000 } as const;
type Period = keyof typeof PERIODS;
const MONTH_RE = /^(\d{4})-(0[1-9]|1[0-2])$/;
const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

const monthKey = (ms: number): string => new Date(ms).toISOString().slice(0, 7);
const dateKey = (ms: number): string => new Date(ms).toISOString().slice(0, 10);
const minutes = (ms: number): number => Math.floor(ms / 60_000);
const r2 = (n: number): number => Math.round(n * 100) / 100;

function monthRange(key: string): [number, number] {
  const m = MONTH_RE.exec(key);
  if (!m) throw invalid('Use a month such as 2024-05.', 'month');
  const start = Date.UTC(Number(m[1]), Number(m[2]) - 1, 1);
  return [start, Date.UTC(Number(m[1]), Number(m[2]), 1)];
}

function between(plays: PlayEvent[], from: number, to: number): PlayEvent[] {
  return plays.filter((p) => p.startedAtMs >= from && p.startedAtMs < to);
}

function tally<K>(items: PlayEvent[], key: (p: PlayEvent) => K): Map<K, { plays: number; ms: number }> {
  const m = new Map<K, { plays: number; ms: number }>();
  for (const p of items) {
    const k = key(p);
    const e = m.get(k) ?? { plays: 0, ms: 0 };
    e.plays++;
    e.ms += p.msPlayed;
    m.set(k, e);
  }
  return m;
}

function top<K>(m: Map<K, { plays: number; ms: number }>, n: number): [K, { plays: number; ms: number }][] {
  return [...m.entries()].sort((a, b) => b[1].ms - a[1].ms || b[1].plays - a[1].plays).slice(0, n);
}

export function registerInsightRoutes(r: Router): void {
  const ctxData = (w: World, userId: string): { plays: PlayEvent[]; track: (id: string) => Track } => ({ plays: w.library(userId).plays, track: (id) => w.track(id) });

  r.get('/api/v1/stats', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const period = (ctx.query.get('period') ?? '30d') as Period;
    if (!(period in PERIODS)) throw invalid('Unknown period.', 'period');
    const now = clock.now();
    const from = period === 'all' ? 0 : now - PERIODS[period] * DAY;
    const cur = between(plays, from, now + 1);
    const prevFrom = period === 'all' ? 0 : from - PERIODS[period] * DAY;
    const prev = period === 'all' ? [] : between(plays, prevFrom, from);
    const byTrack = tally(cur, (p) => p.trackId);
    const byArtist = tally(cur, (p) => track(p.trackId).artistIds[0]!);
    const prevArtists = tally(prev, (p) => track(p.trackId).artistIds[0]!);
    const earlier = new Set(between(plays, 0, from).map((p) => track(p.trackId).artistIds[0]!));
    const statsTrack = ([id, e]: [string, { plays: number; ms: number }]): object => {
      const t = track(id);
      return { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t), albumTitle: w.wireTrack(t).albumTitle, artworkUrl: w.artworkOf(t), durationMs: t.durationMs, playCount: e.plays, replayCount: Math.max(0, e.plays - 1) };
    };
    const statsArtist = ([id, e]: [string, { plays: number; ms: number }]): object => {
      const a = w.artist(id);
      const before = prevArtists.get(id)?.ms ?? 0;
      return { providerArtistId: a.shortId, name: a.name, imageUrl: a.imageUrl, msPlayed: e.ms, shiftPercent: before ? r2(((e.ms - before) / before) * 100) : null, isNew: !earlier.has(id) };
    };
    const heat = tally(cur, (p) => dateKey(p.startedAtMs));
    const hours = Array.from({ length: 24 }, () => 0);
    const weekdays = Array.from({ length: 7 }, () => 0);
    for (const p of cur) {
      hours[new Date(p.startedAtMs).getUTCHours()]! += 1;
      weekdays[new Date(p.startedAtMs).getUTCDay()]! += 1;
    }
    const totalMs = cur.reduce((n, p) => n + p.msPlayed, 0);
    const prevMs = prev.reduce((n, p) => n + p.msPlayed, 0);
    const skips = cur.filter((p) => p.skipped).length;
    const uniqueTracks = byTrack.size;
    const activeDays = [...new Set(plays.map((p) => dateKey(p.startedAtMs)))].sort();
    let streak = 0;
    for (let d = now; activeDays.includes(dateKey(d)); d -= DAY) streak++;
    let longest = 0;
    let run = 0;
    let last = '';
    for (const d of activeDays) {
      run = last && Date.parse(d) - Date.parse(last) === DAY ? run + 1 : 1;
      longest = Math.max(longest, run);
      last = d;
    }
    const newArtists = [...byArtist.keys()].filter((id) => !earlier.has(id));
    const genres = new Set(cur.map((p) => track(p.trackId).genre));
    const rising = top(byArtist, 20).filter(([id, e]) => e.ms > (prevArtists.get(id)?.ms ?? 0)).slice(0, 5);
    const declining = top(prevArtists, 20).filter(([id, e]) => e.ms > (byArtist.get(id)?.ms ?? 0)).slice(0, 5);
    return {
      selectedPeriod: period,
      comparisonPeriod: period === 'all' ? null : period,
      generatedAt: clock.iso(),
      dataThrough: clock.iso(),
      overview: { totalMsPlayed: totalMs, plays: cur.length, uniqueTracks, uniqueArtists: byArtist.size },
      heatmap: [...heat.entries()].map(([date, e]) => ({ date, msPlayed: e.ms, plays: e.plays })),
      // The third top artist is one the service could not match to a catalogue id.
      topMusic: { tracks: top(byTrack, 10).map(statsTrack), artists: top(byArtist, 10).map(statsArtist).map((a, i) => (i === 2 ? { ...a, providerArtistId: null } : a)) },
      timeAnalysis: { mostActiveHour: hours.indexOf(Math.max(...hours)), mostActiveWeekday: weekdays.indexOf(Math.max(...weekdays)), hours },
      sessions: { count: heat.size, averageMs: heat.size ? Math.round(totalMs / heat.size) : 0, longestMs: Math.max(0, ...[...heat.values()].map((e) => e.ms)) },
      listeningStyle: { newArtists: newArtists.length, genresExplored: genres.size, discoveryRate: byArtist.size ? r2(newArtists.length / byArtist.size) : 0, repeatRate: cur.length ? r2(1 - uniqueTracks / cur.length) : 0 },
      newDiscoveries: top(byArtist, 50).filter(([id]) => !earlier.has(id)).slice(0, 6).map(statsArtist),
      onRepeat: top(byTrack, 50).filter(([, e]) => e.plays >= 3).slice(0, 6).map(statsTrack),
      // Changes against the previous period, in percent (0 without a previous period).
      comparisons: { msPlayedDelta: prevMs ? r2(((totalMs - prevMs) / prevMs) * 100) : 0, playsDelta: prev.length ? r2(((cur.length - prev.length) / prev.length) * 100) : 0 },
      tasteEvolution: { risingArtists: rising.map(statsArtist), decliningArtists: declining.map(([id]) => statsArtist([id, byArtist.get(id) ?? { plays: 0, ms: 0 }])) },
      musicDNA: {
        // "All time" answers an archetype newer than the client's table, and no secondary one.
        primaryArchetype: period === 'all' ? 'wayfarer' : cur.length && uniqueTracks / cur.length < 0.5 ? 'replayer' : 'explorer',
        secondaryArchetype: period === 'all' ? null : hours.slice(0, 5).reduce((a, b) => a + b, 0) > hours.slice(6, 12).reduce((a, b) => a + b, 0) ? 'night_owl' : 'eclectic',
        scores: {
          uniqueArtistRatio: cur.length ? r2(byArtist.size / cur.length) : 0,
          uniqueGenreRatio: cur.length ? r2(genres.size / cur.length) : 0,
          repeatRatio: cur.length ? r2(1 - uniqueTracks / cur.length) : 0,
          completionRatio: cur.length ? r2(1 - skips / cur.length) : 0,
          explorationScore: r2(Math.min(1, newArtists.length / 10)),
          nostalgiaScore: r2(cur.filter((p) => (track(p.trackId).releaseYear ?? 2025) < 2012).length / (cur.length || 1)),
          loyaltyScore: r2(top(byArtist, 3).reduce((n, [, e]) => n + e.ms, 0) / (totalMs || 1)),
          diversityIndex: r2(Math.min(1, genres.size / 12)),
        },
        evidence: { completionRate: cur.length ? r2(1 - skips / cur.length) : 0, skipRate: cur.length ? r2(skips / cur.length) : 0 },
      },
      streak: {
        currentStreakDays: streak,
        longestStreakDays: longest,
        currentStreakStartedOn: streak ? dateKey(now - (streak - 1) * DAY) : null,
        lastActiveLocalDate: activeDays.at(-1) ?? null,
        totalActiveDays: activeDays.length,
        lifetimeMsPlayed: plays.reduce((n, p) => n + p.msPlayed, 0),
      },
    };
  });

  const capsuleTrack = (w: World, [id, e]: [string, { plays: number; ms: number }]): object => {
    const t = w.track(id);
    return { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t), artworkUrl: w.artworkOf(t), playCount: e.plays, msPlayed: e.ms };
  };
  const capsuleArtist = (w: World, [id, e]: [string, { plays: number; ms: number }]): object => {
    const a = w.artist(id);
    return { providerArtistId: a.shortId, name: a.name, imageUrl: a.imageUrl, msPlayed: e.ms };
  };

  r.get('/api/v1/capsule/months', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const current = monthKey(clock.now());
    const keys = [...new Set(plays.map((p) => monthKey(p.startedAtMs)))].sort().reverse();
    if (!keys.includes(current)) keys.unshift(current);
    return {
      currentPeriodKey: current,
      months: keys.map((key) => {
        const [from, to] = monthRange(key);
        const inMonth = between(plays, from, to);
        const ta = top(tally(inMonth, (p) => track(p.trackId).artistIds[0]!), 1)[0];
        const tt = top(tally(inMonth, (p) => p.trackId), 1)[0];
        const a = ta ? w.artist(ta[0]) : null;
        const t = tt ? w.track(tt[0]) : null;
        return {
          periodKey: key,
          minutes: minutes(inMonth.reduce((n, p) => n + p.msPlayed, 0)),
          status: key === current && !w.capsuleReady(ctx.user(), key) ? 'pending' : 'ready',
          topArtistName: a?.name ?? null,
          topArtistImageUrl: a?.imageUrl ?? null,
          topTrackTitle: t?.title ?? null,
          topTrackArtworkUrl: t ? w.artworkOf(t) : null,
        };
      }),
    };
  });

  r.get('/api/v1/capsule/:periodKey', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const key = ctx.params.periodKey!;
    const [from, to] = monthRange(key);
    if (key === monthKey(clock.now()) && !w.capsuleReady(ctx.user(), key)) return { status: 'generating', periodKey: key, totalMsPlayed: null, uniqueTrackCount: null, uniqueArtistCount: null, payload: null };
    const inMonth = between(plays, from, to);
    const [pFrom, pTo] = [Date.UTC(new Date(from).getUTCFullYear(), new Date(from).getUTCMonth() - 1, 1), from];
    const prevTop = top(tally(between(plays, pFrom, pTo), (p) => track(p.trackId).artistIds[0]!), 10).map(([id]) => id);
    const byTrack = tally(inMonth, (p) => p.trackId);
    const byArtist = tally(inMonth, (p) => track(p.trackId).artistIds[0]!);
    const totalMs = inMonth.reduce((n, p) => n + p.msPlayed, 0);
    const days = Math.round((to - from) / DAY);
    const daily = Array.from({ length: days }, (_, i) => {
      const d = from + i * DAY;
      return { date: dateKey(d), day: i + 1, minutes: minutes(between(inMonth, d, d + DAY).reduce((n, p) => n + p.msPlayed, 0)) };
    });
    const topArtist = top(byArtist, 1)[0];
    const prevRank = topArtist ? prevTop.indexOf(topArtist[0]) : -1;
    const mins = minutes(totalMs);
    const baseline = 900;
    return {
      status: 'ready',
      periodKey: key,
      totalMsPlayed: totalMs,
      uniqueTrackCount: byTrack.size,
      uniqueArtistCount: byArtist.size,
      payload: inMonth.length === 0 ? null : {
        minutes: mins,
        playCount: inMonth.length,
        skipCount: inMonth.filter((p) => p.skipped).length,
        topTrack: top(byTrack, 1).map((e) => capsuleTrack(w, e))[0] ?? null,
        topArtist: topArtist ? capsuleArtist(w, topArtist) : null,
        topTracks: top(byTrack, 5).map((e) => capsuleTrack(w, e)),
        topArtists: top(byArtist, 5).map((e, i) => ({ ...capsuleArtist(w, e), ...(i === 2 ? { providerArtistId: null } : {}) })),
        rankDelta: topArtist ? (prevRank === -1 ? { trend: 'new', positions: 0 } : prevRank === 0 ? null : { trend: 'up', positions: prevRank }) : null,
        insights: [`You listened for ${mins} minutes.`, `${byArtist.size} artists kept you company.`],
        totalUniqueArtists: byArtist.size,
        totalUniqueTracks: byTrack.size,
        dailyData: daily,
        dailyAverage: Math.round(mins / days),
        baselineMinutes: baseline,
        percentMore: Math.max(0, Math.round(((mins - baseline) / baseline) * 100)),
        percentLess: Math.max(0, Math.round(((baseline - mins) / baseline) * 100)),
      },
    };
  });

  r.get('/api/v1/archive', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const { plays, track } = ctxData(w, userId);
    const key = ctx.query.get('month') ?? monthKey(clock.now());
    const [from, to] = monthRange(key);
    const inMonth = between(plays, from, to);
    const byDay = new Map<string, PlayEvent[]>();
    for (const p of inMonth) byDay.set(dateKey(p.startedAtMs), [...(byDay.get(dateKey(p.startedAtMs)) ?? []), p]);
    const lib = w.library(userId);
    const liked = [...lib.likes.entries()].filter(([, at]) => Date.parse(at) >= from && Date.parse(at) < to);
    const created = w.data.playlists.filter((p) => p.ownerId === userId && Date.parse(p.createdAt) >= from && Date.parse(p.createdAt) < to);
    // The latest change of each own playlist in the month (other than its creation).
    const updated = w.data.playlists
      .filter((p) => p.ownerId === userId)
      .flatMap((p) => {
        const last = p.activity.find((a) => a.operation !== 'created' && a.actorId === userId && Date.parse(a.createdAt) >= from && Date.parse(a.createdAt) < to);
        return last ? [{ p, at: last.createdAt }] : [];
      })
      .sort((a, b) => b.at.localeCompare(a.at));
    return {
      periodKey: key,
      firstPeriodKey: plays.length ? monthKey(plays[0]!.startedAtMs) : null,
      days: [...byDay.entries()].sort().map(([date, list]) => {
        const best = top(tally(list, (p) => p.trackId), 1)[0];
        return {
          date,
          minutes: minutes(list.reduce((n, p) => n + p.msPlayed, 0)),
          plays: list.length,
          artworkUrls: [...new Set(list.map((p) => w.artworkOf(track(p.trackId))).filter((x): x is string => !!x))].slice(0, 6),
          topTrackTitle: best ? track(best[0]).title : null,
        };
      }),
      events: [
        ...liked.map(([id, at]) => {
          const t = track(id);
          return { type: 'liked', at, title: t.title, subtitle: w.artistNames(t).join(', '), artworkUrl: w.artworkOf(t), href: `/track/${t.shortId}` };
        }),
        ...created.map((p) => ({ type: 'playlist_created', at: p.createdAt, title: p.name, subtitle: null, artworkUrl: p.artworkUrl, href: `/playlist/${p.id}` })),
        // The newest update links in the app's own scheme: neither an in-app path nor https.
        ...updated.map(({ p, at }, i) => ({ type: 'playlist_updated', at, title: p.name, subtitle: 'Songs added', artworkUrl: null, href: i === 0 ? `quorvane://playlist/${p.id}` : `/playlist/${p.id}` })),
      ].sort((a, b) => a.at.localeCompare(b.at)),
      totals: { minutes: minutes(inMonth.reduce((n, p) => n + p.msPlayed, 0)), plays: inMonth.length, activeDays: byDay.size, likedCount: liked.length },
    };
  });

  r.get('/api/v1/archive/day', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const date = ctx.query.get('date') ?? '';
    if (!DATE_RE.test(date) || Number.isNaN(Date.parse(date))) throw invalid('Use a date such as 2024-05-17.', 'date');
    const from = Date.parse(`${date}T00:00:00Z`);
    return {
      date,
      tracks: between(plays, from, from + DAY).map((p) => {
        const t = track(p.trackId);
        return { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t).join(', '), artworkUrl: w.artworkOf(t), playedAt: new Date(p.startedAtMs).toISOString(), msPlayed: p.msPlayed };
      }),
    };
  });

  // Months still being computed count down over successive requests (2, 1, 0),
  // so clients that wait for them can be seen to stop.
  const nextDnaPending = (w: World, userId: string): number => {
    const left = w.dnaPending.get(userId) ?? 2;
    w.dnaPending.set(userId, Math.max(0, left - 1));
    return left;
  };

  r.get('/api/v1/dna/evolution', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const current = monthKey(clock.now());
    const keys = [...new Set(plays.map((p) => monthKey(p.startedAtMs)))].filter((k) => k !== current).sort();
    const seen = new Set<string>();
    return {
      months: keys.map((key) => {
        const [from, to] = monthRange(key);
        const list = between(plays, from, to);
        const n = list.length || 1;
        const byGenre = tally(list, (p) => track(p.trackId).genre);
        const byArtist = tally(list, (p) => track(p.trackId).artistIds[0]!);
        const byMood = tally(list, (p) => track(p.trackId).mood);
        const newArtists = [...byArtist.keys()].filter((id) => !seen.has(id));
        for (const id of byArtist.keys()) seen.add(id);
        const hours = Array.from({ length: 24 }, () => 0);
        const weekdays = Array.from({ length: 7 }, () => 0);
        for (const p of list) {
          hours[new Date(p.startedAtMs).getUTCHours()]! += 1;
          weekdays[new Date(p.startedAtMs).getUTCDay()]! += 1;
        }
        const avg = (f: (t: Track) => number): number => r2(list.reduce((s, p) => s + f(track(p.trackId)), 0) / n);
        const skips = list.filter((p) => p.skipped).length;
        return {
          periodKey: key,
          minutes: minutes(list.reduce((s, p) => s + p.msPlayed, 0)),
          plays: list.length,
          uniqueTracks: new Set(list.map((p) => p.trackId)).size,
          uniqueArtists: byArtist.size,
          genres: top(byGenre, 6).map(([slug, e]) => ({ slug, name: w.data.genres.find((g) => g.slug === slug)?.name ?? slug, share: r2(e.plays / n) })),
          genreCoverage: r2(Math.min(1, byGenre.size / w.data.genres.length)),
          artists: top(byArtist, 6).map(([id, e]) => ({ name: w.artist(id).name, share: r2(e.plays / n), plays: e.plays, imageUrl: w.artist(id).imageUrl })),
          newArtists: newArtists.slice(0, 10).map((id) => w.artist(id).name),
          traits: {
            energy: avg((t) => t.energy),
            valence: avg((t) => t.valence),
            popularity: avg((t) => t.popularity),
            exploration: r2(Math.min(1, newArtists.length / (byArtist.size || 1))),
            diversity: r2(Math.min(1, byGenre.size / 12)),
            repeat: r2(1 - new Set(list.map((p) => p.trackId)).size / n),
            completion: r2(1 - skips / n),
            skipRate: r2(skips / n),
          },
          moods: [...byMood.entries()].map(([mood, e]) => ({ mood, share: r2(e.plays / n) })),
          hours,
          weekdays,
          archetype: list.length ? 'explorer' : null,
          computedAt: clock.iso(),
        };
      }),
      pendingMonths: nextDnaPending(w, ctx.user()),
    };
  });

  r.get('/api/v1/time-machine', (ctx) => {
    const w = ctx.world;
    const { plays, track } = ctxData(w, ctx.user());
    const granularity = ctx.query.get('granularity') ?? 'month';
    if (!['day', 'week', 'month', 'year'].includes(granularity)) throw invalid('Unknown granularity.', 'granularity');
    const todayRaw = ctx.query.get('today') ?? dateKey(clock.now());
    const dateRaw = ctx.query.get('date') ?? todayRaw;
    if (!DATE_RE.test(dateRaw) || !DATE_RE.test(todayRaw)) throw invalid('Use dates such as 2024-05-17.', 'date');
    const d = new Date(`${dateRaw}T00:00:00Z`);
    let start: Date;
    let end: Date;
    let prev: Date;
    if (granularity === 'day') {
      start = d;
      end = new Date(d.getTime() + DAY);
      prev = new Date(d.getTime() - DAY);
    } else if (granularity === 'week') {
      start = new Date(d.getTime() - ((d.getUTCDay() + 6) % 7) * DAY);
      end = new Date(start.getTime() + 7 * DAY);
      prev = new Date(start.getTime() - 7 * DAY);
    } else if (granularity === 'month') {
      start = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1));
      end = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 1));
      prev = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - 1, 1));
    } else {
      start = new Date(Date.UTC(d.getUTCFullYear(), 0, 1));
      end = new Date(Date.UTC(d.getUTCFullYear() + 1, 0, 1));
      prev = new Date(Date.UTC(d.getUTCFullYear() - 1, 0, 1));
    }
    const first = plays[0] ? dateKey(plays[0].startedAtMs) : null;
    const list = between(plays, start.getTime(), end.getTime());
    const n = list.length || 1;
    const byTrack = tally(list, (p) => p.trackId);
    const byArtist = tally(list, (p) => track(p.trackId).artistIds[0]!);
    const byGenre = tally(list, (p) => track(p.trackId).genre);
    const byDay = tally(list, (p) => dateKey(p.startedAtMs));
    const lastPlayed = new Map<string, number>();
    for (const p of list) lastPlayed.set(p.trackId, Math.max(lastPlayed.get(p.trackId) ?? 0, p.startedAtMs));
    const timelineKey = (p: PlayEvent): string => (granularity === 'year' ? monthKey(p.startedAtMs) : granularity === 'day' ? String(new Date(p.startedAtMs).getUTCHours()).padStart(2, '0') : dateKey(p.startedAtMs));
    const timeline = tally(list, timelineKey);
    return {
      granularity,
      start: dateKey(start.getTime()),
      end: dateKey(end.getTime() - DAY),
      previousDate: first && start.getTime() > Date.parse(`${first}T00:00:00Z`) ? dateKey(prev.getTime()) : null,
      nextDate: end.getTime() <= Date.parse(`${todayRaw}T00:00:00Z`) ? dateKey(end.getTime()) : null,
      firstDate: first,
      totals: {
        minutes: minutes(list.reduce((s, p) => s + p.msPlayed, 0)),
        plays: list.length,
        uniqueTracks: byTrack.size,
        uniqueArtists: byArtist.size,
        activeDays: byDay.size,
        skipRate: r2(list.filter((p) => p.skipped).length / n),
      },
      topTracks: top(byTrack, 10).map(([id, e]) => {
        const t = track(id);
        return { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t), artworkUrl: w.artworkOf(t), durationMs: t.durationMs, plays: e.plays, msPlayed: e.ms, lastPlayedAt: new Date(lastPlayed.get(id)!).toISOString() };
      }),
      topArtists: top(byArtist, 10).map(([id, e]) => ({ name: w.artist(id).name, plays: e.plays, minutes: minutes(e.ms), imageUrl: w.artist(id).imageUrl })),
      topGenres: top(byGenre, 6).map(([slug, e]) => ({ slug, name: w.data.genres.find((g) => g.slug === slug)?.name ?? slug, share: r2(e.plays / n) })),
      timeline: [...timeline.entries()].sort().map(([key, e]) => ({ key, label: key, minutes: minutes(e.ms) })),
      days: [...byDay.entries()].sort().map(([date, e]) => ({ date, minutes: minutes(e.ms) })),
      history: list.slice(-100).reverse().map((p) => {
        const t = track(p.trackId);
        return { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t), artworkUrl: w.artworkOf(t), durationMs: t.durationMs, playedAt: new Date(p.startedAtMs).toISOString(), msPlayed: p.msPlayed, skipped: p.skipped };
      }),
    };
  });
}
