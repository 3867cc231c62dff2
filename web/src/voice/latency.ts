// The round trip to the media server as the user panel shows it: a tier from a measured ping or
// the room's connection quality, the sampling of the room's statistics, and the graph's geometry.
import { Track } from './roomKinds.ts';

export type LatencyTier = 'good' | 'fair' | 'poor';

export const LATENCY = { sampleEveryMs: 2000, historyLength: 30, graphWidth: 180, graphHeight: 44 } as const;

/** "good" up to 50 ms, "fair" up to 150 ms, "poor" above; without a ping, from the quality. */
export function latencyTier(ping: number | null | undefined, quality: string | null | undefined): LatencyTier {
  if (typeof ping === 'number' && Number.isFinite(ping)) return ping <= 50 ? 'good' : ping <= 150 ? 'fair' : 'poor';
  if (quality === 'poor') return 'poor';
  if (quality === 'good') return 'fair';
  return 'good';
}

export interface LatencyGraph {
  scale: number;
  path: string;
  min: number;
  avg: number;
  max: number;
  seconds: number;
}

/** The graph of the last 30 values (null with fewer than two). */
export function latencyGraph(history: readonly number[]): LatencyGraph | null {
  const values = history.slice(-LATENCY.historyLength);
  if (values.length < 2) return null;
  const max = Math.max(...values);
  const scale = Math.max(100, Math.ceil((max * 1.25) / 50) * 50);
  const { graphWidth: w, graphHeight: h } = LATENCY;
  const path = values
    .map((value, i) => {
      const x = (i / (values.length - 1)) * w;
      const y = h - Math.min(1, value / scale) * h;
      return `${i === 0 ? 'M' : 'L'}${x.toFixed(1)} ${y.toFixed(1)}`;
    })
    .join(' ');
  const avg = Math.round(values.reduce((sum, value) => sum + value, 0) / values.length);
  return { scale, path, min: Math.min(...values), avg, max, seconds: values.length * 2 };
}

type StatsSource = { getStats?: () => Promise<RTCStatsReport | Map<string, unknown>> | undefined } | null | undefined;

/** The round trip of the first succeeded candidate pair that has one, in whole milliseconds. */
export function pingFromStats(report: RTCStatsReport | Map<string, unknown> | null | undefined): number | null {
  if (!report) return null;
  let found: number | null = null;
  report.forEach((entry: unknown) => {
    if (found !== null) return;
    const stat = entry as { type?: string; state?: string; currentRoundTripTime?: number };
    if (stat.type === 'candidate-pair' && stat.state === 'succeeded' && typeof stat.currentRoundTripTime === 'number') found = Math.round(stat.currentRoundTripTime * 1000);
  });
  return found;
}

interface SampledRoom {
  engine?: { pcManager?: { publisher?: StatsSource; subscriber?: StatsSource } };
  localParticipant?: { audioTrackPublications?: Map<string, { track?: { sender?: RTCRtpSender | StatsSource } }>; getTrackPublication?(source: Track.Source): unknown };
}

/** One latency sample: the room's transport first, else each published audio track's sender. */
export async function sampleRoomPing(room: unknown): Promise<number | null> {
  const r = room as SampledRoom | null;
  try {
    const transport = r?.engine?.pcManager?.publisher ?? r?.engine?.pcManager?.subscriber;
    const direct = pingFromStats(transport?.getStats ? await transport.getStats() : null);
    if (direct !== null) return direct;
    for (const publication of r?.localParticipant?.audioTrackPublications?.values() ?? []) {
      const sender = publication.track?.sender as StatsSource;
      const ping = pingFromStats(sender?.getStats ? await sender.getStats() : null);
      if (ping !== null) return ping;
    }
  } catch {
    return null;
  }
  return null;
}
