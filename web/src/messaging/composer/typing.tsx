// Typing notices: the emitter that tells the others this user is typing
// (a start at most every 3 s while keys come, a stop 5 s after the last key,
// on sending, and on leaving the conversation), who else is typing here, and
// the line that says so.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { Trans } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { socketService } from '../../core/realtime/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { useTypingUsers, type TypingEntry } from '../../core/typing/index.ts';

export const TYPING_START_INTERVAL_MS = 3000;
export const TYPING_IDLE_MS = 5000;

export interface TypingTarget {
  channelId: string | null;
  isDirect: boolean;
  recipientId: string | null;
  serverId: string | null;
  threadPostId: string | null;
}

/** The events of a target without the members that are absent. */
export function typingPayloads(target: TypingTarget, displayName: string) {
  if (target.isDirect) {
    return {
      start: ['startDMTyping', { recipientId: target.recipientId, displayName }] as const,
      stop: ['stopDMTyping', { recipientId: target.recipientId }] as const,
    };
  }
  const where: Record<string, string> = { channelId: target.channelId ?? '' };
  if (target.threadPostId) where.threadPostId = target.threadPostId;
  if (target.serverId) where.serverId = target.serverId;
  return {
    start: ['startTyping', { ...where, displayName }] as const,
    stop: ['stopTyping', where] as const,
  };
}

type Emit = (event: string, payload: unknown) => void;

/**
 * The pacing of the notices for one target, apart from React: `keystroke`
 * emits a start unless one went out in the last 3 s and re-arms the idle
 * timer; `stop` emits a stop only when a start is outstanding.
 */
export class TypingPacer {
  private lastStartAt: number | null = null;
  private idle: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly emit: Emit,
    private readonly events: ReturnType<typeof typingPayloads>,
    private readonly now: () => number = Date.now,
  ) {}

  keystroke(): void {
    const now = this.now();
    if (this.lastStartAt === null || now - this.lastStartAt >= TYPING_START_INTERVAL_MS) {
      this.lastStartAt = now;
      this.emit(this.events.start[0], this.events.start[1]);
    }
    if (this.idle) clearTimeout(this.idle);
    this.idle = setTimeout(() => this.stop(), TYPING_IDLE_MS);
  }

  stop(): void {
    if (this.idle) clearTimeout(this.idle);
    this.idle = null;
    if (this.lastStartAt === null) return;
    this.lastStartAt = null;
    this.emit(this.events.stop[0], this.events.stop[1]);
  }
}

function myDisplayName(serverId: string | null): string {
  const nickname = serverId ? serverStoreState.myMemberData[serverId]?.nickname : undefined;
  return nickname || authState.user?.name || authState.user?.username || '';
}

export function useTypingEmitter(
  channelId: string | null,
  isDirect = false,
  recipientId: string | null = null,
  serverId: string | null = null,
  threadPostId: string | null = null,
) {
  const key = isDirect ? recipientId : channelId;
  const userId = useSnapshot(authState).user?.id ?? null;

  const pacer = useRef<TypingPacer | null>(null);
  useEffect(() => {
    if (!key || !userId) {
      pacer.current = null;
      return;
    }
    const target = { channelId, isDirect, recipientId, serverId, threadPostId };
    const current = new TypingPacer(
      (event, payload) => void socketService.emit(event, payload),
      typingPayloads(target, myDisplayName(serverId)),
    );
    pacer.current = current;
    return () => {
      current.stop();
      if (pacer.current === current) pacer.current = null;
    };
  }, [key, userId, channelId, isDirect, recipientId, serverId, threadPostId]);

  const sendTyping = useCallback(() => pacer.current?.keystroke(), []);
  const stopTyping = useCallback(() => pacer.current?.stop(), []);

  const storeKey = isDirect ? recipientId : channelId;
  const map = useTypingUsers(storeKey, isDirect ? null : threadPostId);
  const { serverMembers } = useSnapshot(serverStoreState);
  const typingUsers = useMemo(() => {
    const users = [...map.values()];
    if (isDirect || !serverId) return users;
    return users.map((user) => {
      const member = serverMembers.find((entry) => entry.userId === user.userId);
      const name = member?.nickname || member?.name;
      return name ? { ...user, userName: name } : user;
    });
  }, [map, isDirect, serverId, serverMembers]);

  return { typingUsers, sendTyping, stopTyping, isAnyoneTyping: typingUsers.length > 0 };
}

export function TypingIndicator({ typingUsers, className }: { typingUsers: readonly Pick<TypingEntry, 'userId' | 'userName'>[]; className?: string }) {
  if (typingUsers.length === 0) return null;
  const [a, b, c] = typingUsers.map((user) => user.userName);
  const count = typingUsers.length;
  let line;
  if (count === 1) line = <Trans><strong>{a}</strong> is typing</Trans>;
  else if (count === 2) line = <Trans><strong>{a}</strong> and <strong>{b}</strong> are typing</Trans>;
  else if (count === 3) line = <Trans><strong>{a}</strong>, <strong>{b}</strong>, and <strong>{c}</strong> are typing</Trans>;
  else line = <Trans><strong>{count} people</strong> are typing</Trans>;
  return (
    <div className={className ? `typing-line ${className}` : 'typing-line'} role="status" aria-live="polite" data-testid="typing-indicator">
      <span className="typing-line__text">{line}</span>
      <span className="typing-line__dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
    </div>
  );
}
