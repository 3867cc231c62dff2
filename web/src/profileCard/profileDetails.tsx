// The parts of a user's profile that the profile card and the profile panel
// beside a direct conversation both show: the current activity, the recent
// activities, the social links, the profile effect over the banner and the
// avatar decoration. Everything here comes from other users' profiles, so
// links open only http(s) addresses and images only load from http(s) or
// same-origin paths.
import { useEffect, useState, type CSSProperties } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Gamepad2 } from 'lucide-react';
import { gameArtUrl } from '../core/embeds/index.ts';
import './profileDetails.css';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

type Json = Record<string, unknown>;

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() ? value.trim() : null);

/** A time as milliseconds: ISO text or epoch milliseconds; null when unreadable. */
function timeOf(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value) && value > 0) return value;
  if (typeof value === 'string' && value) {
    const at = Date.parse(value);
    return Number.isNaN(at) ? null : at;
  }
  return null;
}

/** An http(s) address, or a path on this origin; anything else (javascript:, data:…) is dropped. */
export function safeUrl(value: unknown): string | null {
  const raw = text(value);
  if (!raw) return null;
  if (raw.startsWith('/') && !raw.startsWith('//')) return raw;
  try {
    const url = new URL(raw);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

export type ActivityKind = 'playing' | 'streaming' | 'listening' | 'watching';

const KINDS: Record<string, ActivityKind> = {
  '0': 'playing',
  '1': 'streaming',
  '2': 'listening',
  '3': 'watching',
  playing: 'playing',
  streaming: 'streaming',
  listening: 'listening',
  watching: 'watching',
};

export interface Activity {
  kind: ActivityKind;
  name: string;
  details: string | null;
  state: string | null;
  startedAt: number | null;
  iconUrl: string | null;
}

/** The activity of a presence or profile record (its `activity…` fields); null without a name. */
export function activityOf(record: Json | null | undefined): Activity | null {
  const name = text(record?.activityName);
  if (!record || !name) return null;
  const appId = text(record.activityAppId);
  const iconHash = text(record.activityIconHash);
  return {
    kind: KINDS[String(record.activityType ?? '').toLowerCase()] ?? 'playing',
    name,
    details: text(record.activityDetails),
    state: text(record.activityState),
    startedAt: timeOf(record.activityStartedAt),
    iconUrl: appId && iconHash && /^[\w-]{1,64}$/.test(appId) && /^[\w-]{1,128}$/.test(iconHash) ? gameArtUrl('game-icon', appId, iconHash) : null,
  };
}

/** The presence's activity, else the profile's. */
export function currentActivity(presence: Json | null | undefined, profile: Json | null | undefined): Activity | null {
  return activityOf(presence) ?? activityOf(profile);
}

export function activityVerb(kind: ActivityKind): string {
  switch (kind) {
    case 'streaming':
      return t`Streaming`;
    case 'listening':
      return t`Listening to`;
    case 'watching':
      return t`Watching`;
    default:
      return t`Playing`;
  }
}

/** "Just started" under a minute, else "for 5m", "for 2h" or "for 2h 5m". */
export function activityElapsed(startedAt: number | null, now = Date.now()): string | null {
  if (startedAt === null) return null;
  const elapsed = Math.max(0, now - startedAt);
  if (elapsed < MINUTE) return t`Just started`;
  const hrs = Math.floor(elapsed / HOUR);
  const mins = Math.floor((elapsed % HOUR) / MINUTE);
  if (hrs === 0) return t`for ${mins}m`;
  if (mins === 0) return t`for ${hrs}h`;
  return t`for ${hrs}h ${mins}m`;
}

export interface RecentActivity {
  key: string;
  name: string;
  kind: ActivityKind;
  duration: string | null;
}

/** A duration in milliseconds: "< 1m", "5m", "2h" or "2h 5m". */
export function shortDuration(ms: number): string {
  if (ms < MINUTE) return t`< 1m`;
  const hrs = Math.floor(ms / HOUR);
  const mins = Math.floor((ms % HOUR) / MINUTE);
  if (hrs === 0) return t`${mins}m`;
  if (mins === 0) return t`${hrs}h`;
  return t`${hrs}h ${mins}m`;
}

/**
 * The profile's recent activities, newest first, at most `limit`: each with a
 * name, and a duration from `duration` (seconds) or its start and end times.
 */
export function recentActivitiesOf(list: unknown, limit = 4): RecentActivity[] {
  if (!Array.isArray(list)) return [];
  const rows = list
    .map((entry, index) => {
      if (!entry || typeof entry !== 'object') return null;
      const e = entry as Json;
      const name = text(e.name) ?? text(e.activityName) ?? text(e.gameName);
      if (!name) return null;
      const start = timeOf(e.startedAt ?? e.startTime ?? e.start);
      const end = timeOf(e.endedAt ?? e.endTime ?? e.end);
      const seconds = typeof e.duration === 'number' && Number.isFinite(e.duration) && e.duration >= 0 ? e.duration : null;
      const ms = seconds !== null ? seconds * 1000 : start !== null && end !== null && end >= start ? end - start : null;
      return {
        key: `${text(e.id) ?? name}-${index}`,
        name,
        kind: KINDS[String(e.type ?? e.activityType ?? '').toLowerCase()] ?? 'playing',
        duration: ms === null ? null : shortDuration(ms),
        at: end ?? start ?? 0,
      };
    })
    .filter((row): row is RecentActivity & { at: number } => row !== null);
  // Stable: entries without times keep the order the back end gave.
  const sorted = rows.map((row, index) => ({ row, index })).sort((a, b) => b.row.at - a.row.at || a.index - b.index);
  return sorted.slice(0, limit).map(({ row: { at: _at, ...row } }) => row);
}

const PLATFORM_NAMES: Record<string, string> = {
  steam: 'Steam',
  twitter: 'X (Twitter)',
  x: 'X (Twitter)',
  youtube: 'YouTube',
  twitch: 'Twitch',
  github: 'GitHub',
  facebook: 'Facebook',
  battlenet: 'Battle.net',
  origin: 'Origin',
  gog: 'GOG',
};

export interface SocialLink {
  url: string;
  label: string;
  platform: string;
  verified: boolean;
}

/** The profile's links with an http(s) address, labelled by their display name, else the platform, else the host. */
export function socialLinksOf(list: unknown): SocialLink[] {
  if (!Array.isArray(list)) return [];
  const links: SocialLink[] = [];
  for (const entry of list) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Json;
    const url = safeUrl(e.url);
    if (!url || url.startsWith('/')) continue;
    const platform = (text(e.platform) ?? 'custom').toLowerCase();
    const label = text(e.displayName) ?? PLATFORM_NAMES[platform] ?? new URL(url).host;
    links.push({ url, label, platform, verified: e.verified === true });
  }
  return links.slice(0, 10);
}

/** The profile effect's opacity, 0 to 1, from the profile's percentage; 50 % by default. */
export function effectOpacity(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0.5;
  return Math.min(1, Math.max(0, value / 100));
}

/** A worn tag: its name, with its colour and emoji when given. */
export function primaryTagOf(value: unknown): { name: string; color: string | null; emoji: string | null } | null {
  if (!value || typeof value !== 'object') return null;
  const tag = value as Record<string, unknown>;
  const name = typeof tag.name === 'string' && tag.name.trim() ? tag.name.trim() : typeof tag.tag === 'string' && tag.tag.trim() ? tag.tag.trim() : null;
  if (!name) return null;
  const color = typeof tag.color === 'string' && /^#[0-9a-f]{3,8}$/i.test(tag.color) ? tag.color : null;
  const emoji = typeof tag.emoji === 'string' && tag.emoji.trim() ? tag.emoji.trim() : null;
  return { name, color, emoji };
}

// --- views ---------------------------------------------------------------------------------------

/** Re-draws every 30 s while mounted, for elapsed times. */
function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

export function ActivityBlock({ activity, className = 'profile-activity' }: { activity: Activity; className?: string }) {
  const now = useNow(activity.startedAt !== null);
  const [broken, setBroken] = useState(false);
  const elapsed = activityElapsed(activity.startedAt, now);
  return (
    <section className={className} data-testid="profile-activity">
      <h3>{activityVerb(activity.kind)}</h3>
      <div className="profile-activity__row">
        {activity.iconUrl && !broken ? (
          <img className="profile-activity__icon" src={activity.iconUrl} alt="" onError={() => setBroken(true)} />
        ) : (
          <Gamepad2 className="profile-activity__icon" size={32} aria-hidden="true" />
        )}
        <div className="profile-activity__text">
          <strong>{activity.name}</strong>
          {activity.details ? <span>{activity.details}</span> : null}
          {activity.state ? <span>{activity.state}</span> : null}
          {elapsed ? <span className="profile-activity__time">{elapsed}</span> : null}
        </div>
      </div>
    </section>
  );
}

export function RecentActivityList({ entries }: { entries: RecentActivity[] }) {
  if (entries.length === 0) return null;
  return (
    <section className="profile-recent" data-testid="profile-recent-activity">
      <h3>
        <Trans>Recent Activity</Trans>
      </h3>
      <ul>
        {entries.map((entry) => (
          <li key={entry.key}>
            <span className="profile-recent__verb">{activityVerb(entry.kind)}</span> <strong>{entry.name}</strong>
            {entry.duration ? <span className="profile-recent__time">{entry.duration}</span> : null}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function SocialLinkList({ links }: { links: SocialLink[] }) {
  const { t: tr } = useLingui();
  if (links.length === 0) return null;
  return (
    <section className="profile-links" data-testid="profile-social-links">
      <h3>
        <Trans>Connections</Trans>
      </h3>
      <ul>
        {links.map((link) => (
          <li key={link.url}>
            <a href={link.url} target="_blank" rel="noopener noreferrer nofollow" data-platform={link.platform}>
              {link.label}
            </a>
            {link.verified ? <span className="profile-links__verified" title={tr`Verified`} aria-label={tr`Verified`}>✓</span> : null}
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The profile effect drawn over the banner and avatar at its opacity. */
export function ProfileEffect({ url, opacity }: { url: unknown; opacity: unknown }) {
  const src = safeUrl(url);
  if (!src) return null;
  const style: CSSProperties = { opacity: effectOpacity(opacity) };
  return <img className="profile-effect" src={src} alt="" aria-hidden="true" style={style} data-testid="profile-effect" />;
}

/** The avatar decoration, a frame drawn over the avatar at `size` pixels. */
export function AvatarDecoration({ url, size }: { url: unknown; size: number }) {
  const src = safeUrl(url);
  if (!src) return null;
  return <img className="profile-decoration" src={src} alt="" aria-hidden="true" width={size} height={size} style={{ width: size, height: size }} data-testid="avatar-decoration" />;
}
