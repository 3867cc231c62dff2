// The inline pieces of message text: spoilers, time pills, command names,
// role, user and channel mentions, and custom emoji (the image from a loaded
// server list or the personal emoji, else from the resolver, else the name).
import { useEffect, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useLingui } from '@lingui/react/macro';
import { Clock, ListChecks, Radio, Video } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { emojiState, getEmojiById, getEmojiByName, personalEmoji, useResolvedEmoji } from '../../core/emoji/index.ts';
import { CalendarGlyph, HashGlyph, MegaphoneGlyph, SpeakerGlyph } from '../../shell/ui/index.ts';
import { BROADCAST_MENTIONS, useMentionUser } from './mentionUsers.ts';
import { formatTimestamp, relativeRefreshDelay, tokenDate, type TimestampFormat } from './timestamps.ts';

export function Spoiler({ children }: { children: ReactNode }) {
  const { t } = useLingui();
  const [revealed, setRevealed] = useState(false);
  const toggle = (event: MouseEvent | KeyboardEvent) => {
    event.stopPropagation();
    event.preventDefault();
    setRevealed((value) => !value);
  };
  return (
    <span
      className="md-spoiler"
      data-revealed={revealed ? 'true' : 'false'}
      role="button"
      tabIndex={0}
      aria-expanded={revealed}
      title={revealed ? t`Click to hide` : t`Click to reveal spoiler`}
      onClick={toggle}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') toggle(event);
      }}
    >
      <span className="md-spoiler-inner" aria-hidden={!revealed}>
        {children}
      </span>
    </span>
  );
}

export function TimestampPill({ seconds, format }: { seconds: number; format: TimestampFormat }) {
  const { t } = useLingui();
  const date = tokenDate(seconds);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const time = tokenDate(seconds);
    if (!time || format !== 'R') return;
    const delay = relativeRefreshDelay(time, now);
    if (delay === null) return;
    const timer = setTimeout(() => setNow(Date.now()), delay);
    return () => clearTimeout(timer);
  }, [seconds, format, now]);
  if (!date) return <span className="md-time">{t`Invalid Date`}</span>;
  return (
    <span className="md-time" title={date.toLocaleString()}>
      <Clock size={12} aria-hidden="true" />
      {formatTimestamp(date, format, now)}
    </span>
  );
}

export function SlashCommand({ name }: { name: string }) {
  return (
    <span className="md-pill md-command" title={name}>
      /{name}
    </span>
  );
}

export function RoleMention({ name, color }: { name: string; color?: string | null }) {
  return (
    <span className="md-pill md-role" style={color ? { color } : undefined}>
      @{name}
    </span>
  );
}

export type MentionHandler = (name: string, event?: MouseEvent) => void;

function MentionPill({ label, onClick, broadcast }: { label: string; onClick?: (event: MouseEvent) => void; broadcast: boolean }) {
  return (
    <span
      className={broadcast ? 'md-pill md-mention md-mention-broadcast' : 'md-pill md-mention'}
      role={onClick ? 'button' : undefined}
      tabIndex={onClick ? 0 : undefined}
      onClick={
        onClick
          ? (event) => {
              event.stopPropagation();
              onClick(event);
            }
          : undefined
      }
    >
      @{label}
    </span>
  );
}

/** A user mention by id: the known or fetched name; clickable once the user is known. */
export function UserMention({ userId, mentions, onUserMention }: { userId: string; mentions?: readonly unknown[] | null; onUserMention?: MentionHandler }) {
  const { t } = useLingui();
  const user = useMentionUser(userId, mentions);
  const label = user.pending ? userId : (user.name ?? t`Unknown user`);
  const clickable = user.resolved && user.name !== null && onUserMention;
  return (
    <MentionPill
      label={label}
      broadcast={BROADCAST_MENTIONS.has(userId)}
      onClick={clickable ? (event) => onUserMention(user.name!, event) : undefined}
    />
  );
}

/** A plain "@name" of the text. */
export function NameMention({ name, onUserMention }: { name: string; onUserMention?: MentionHandler }) {
  return (
    <MentionPill label={name} broadcast={BROADCAST_MENTIONS.has(name)} onClick={onUserMention ? (event) => onUserMention(name, event) : undefined} />
  );
}

export function ChannelIcon({ type }: { type?: string | null }) {
  switch (type) {
    case 'voice':
      return <SpeakerGlyph size={14} aria-hidden="true" />;
    case 'video':
      return <Video size={14} aria-hidden="true" />;
    case 'stage':
      return <Radio size={14} aria-hidden="true" />;
    case 'announcement':
      return <MegaphoneGlyph size={14} aria-hidden="true" />;
    case 'tasks':
      return <ListChecks size={14} aria-hidden="true" />;
    case 'calendar':
      return <CalendarGlyph size={14} aria-hidden="true" />;
    default:
      return <HashGlyph size={14} aria-hidden="true" />;
  }
}

/** A channel pill: "#" and the name with the kind's icon; opens the channel by click, Enter or Space. */
export function ChannelMention({
  name,
  type,
  title,
  onOpen,
}: {
  name: string;
  type?: string | null;
  title?: string;
  onOpen?: () => void;
}) {
  const { t } = useLingui();
  const open = (event: MouseEvent | KeyboardEvent) => {
    event.stopPropagation();
    event.preventDefault();
    onOpen?.();
  };
  return (
    <span
      className="md-pill md-channel"
      role="button"
      tabIndex={0}
      title={title}
      aria-label={t`Open channel ${name}`}
      onClick={open}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') open(event);
      }}
    >
      <ChannelIcon type={type} />
      {name}
    </span>
  );
}

/** A custom emoji, by its name between colons. */
export function CustomEmojiName({ name }: { name: string }) {
  return (
    <span className="md-emoji-custom" title={`:${name}:`}>
      :{name}:
    </span>
  );
}

/** A custom or personal emoji by id: its image once known, else its name between colons. */
export function CustomEmoji({ id, name }: { id: string; name: string }) {
  // Read so that a list loaded later redraws the emoji.
  const lists = useSnapshot(emojiState).serverEmojis;
  const personal = useSnapshot(personalEmoji).items;
  const known = (lists && getEmojiById(id)) ?? personal.find((item) => item.id === id);
  const resolved = useResolvedEmoji(known ? null : id);
  const url = known?.url ?? resolved?.url;
  if (!url) return <CustomEmojiName name={name} />;
  return <img className="md-emoji-img" src={url} alt={`:${name}:`} title={`:${name}:`} draggable={false} loading="lazy" data-emoji-id={id} />;
}

/** A shortcode that is no standard emoji: a server emoji of that name when a loaded list has one. */
export function ShortcodeEmoji({ name, text }: { name: string; text: string }) {
  const lists = useSnapshot(emojiState).serverEmojis;
  const emoji = lists ? getEmojiByName(name) : undefined;
  return emoji ? <CustomEmoji id={emoji.id} name={emoji.name} /> : <>{text}</>;
}
