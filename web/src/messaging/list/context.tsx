// What the host view hands every message row: the signed-in user, the server,
// the permissions and the callbacks. The callbacks go through stable wrappers
// that always call the host's latest one, so a new callback from the host
// does not re-render the rows. A second context carries the reply lookup; a
// third tells a view whether it is drawn in a secondary workspace pane.
import { createContext, useContext, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import type { User } from '../../core/auth/index.ts';
import type { Message, Server } from '../../core/records/index.ts';
import { parseMaybeJson } from '../../core/records/index.ts';
import type { InlineContext } from '../markdown/inlineRules.tsx';
import { useServerResolvers } from '../markdown/serverResolvers.ts';

export interface ParsedServerRoles {
  memberRoles: Record<string, string[]>;
  customRoles: { id: string; name?: string; color?: string | null; position?: number; [field: string]: unknown }[];
}

export interface MessageListHandlers {
  formatTimestamp: (time: string) => string;
  showUserProfileCard: (userId: string, event?: MouseEvent | Element | null) => void;
  scrollToMessage: (messageId: string) => void;
  handleReplyClick: (message: Message) => void;
  handleEditClick: (message: Message) => void;
  handleDeleteMessage: (message: Message) => void;
  /** With `reaction` null: open the emoji picker for the message. */
  handleReaction: (messageId: string, reaction: string | null, hasReacted?: boolean) => void;
  onReport: (message: Message) => void;
  onPin: (message: Message) => void;
  onForward: (message: Message) => void;
}

export interface MessageListContextValue extends MessageListHandlers {
  user: User | null;
  isDarkTheme: boolean;
  isDM: boolean;
  messageRefs: Map<string, HTMLElement>;
  renderAttachment: ((attachment: unknown, message: Message) => ReactNode) | null;
  currentServer: Server | null;
  canManageMessages: boolean;
  canAddReactions: boolean;
  channelId: string | null;
  pinnedMessageIds: ReadonlySet<string>;
  /** Only when the host removes attachments its own way. */
  removeAttachment?: (message: Message, url: string) => Promise<{ success: boolean; error?: string; wouldEmptyMessage?: boolean }>;
  parsedServerRoles: ParsedServerRoles;
  bannedUserIds: ReadonlySet<string>;
  /** No actions at all (a server viewed in preview). */
  isPreview: boolean;
  /** Pinning, and starting threads from messages (server channels only). */
  canPinMessages: boolean;
  canCreateThreads: boolean;
  /** In a direct message: the conversation key that message links name (the other user's id). */
  dmChannelKey: string | null;
  /** Names of the server's channel and role tokens in message text. */
  channelResolver: NonNullable<InlineContext['channelResolver']>;
  roleResolver: NonNullable<InlineContext['roleResolver']>;
}

export type MessageListProviderProps = Partial<MessageListHandlers> & {
  user: User | null;
  isDarkTheme?: boolean;
  isDM?: boolean;
  renderAttachment?: MessageListContextValue['renderAttachment'];
  currentServer?: Server | null;
  canManageMessages?: boolean;
  canAddReactions?: boolean;
  channelId: string | null;
  pinnedMessageIds?: ReadonlySet<string>;
  removeAttachment?: MessageListContextValue['removeAttachment'];
  isPreview?: boolean;
  canPinMessages?: boolean;
  canCreateThreads?: boolean;
  dmChannelKey?: string | null;
  /** Message id to message: the parents of replies the host already knows. */
  replyLookup?: ReadonlyMap<string, Message> | Record<string, Message>;
  children: ReactNode;
};

const MessageListContext = createContext<MessageListContextValue | null>(null);
const ReplyLookupContext = createContext<(id: string) => Message | undefined>(() => undefined);

const HANDLER_NAMES = [
  'formatTimestamp',
  'showUserProfileCard',
  'scrollToMessage',
  'handleReplyClick',
  'handleEditClick',
  'handleDeleteMessage',
  'handleReaction',
  'onReport',
  'onPin',
  'onForward',
] as const satisfies readonly (keyof MessageListHandlers)[];

const EMPTY_SET: ReadonlySet<string> = new Set();

function defaultFormat(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString();
}

/** The server's member roles and roles, each accepted as JSON text, object or list. */
export function parseServerRoles(server: Server | null | undefined): ParsedServerRoles {
  if (!server) return { memberRoles: {}, customRoles: [] };
  const members = parseMaybeJson(server.member_roles);
  const roles = parseMaybeJson(server.custom_roles);
  const memberRoles: Record<string, string[]> = {};
  if (members && typeof members === 'object' && !Array.isArray(members)) {
    for (const [userId, ids] of Object.entries(members as Record<string, unknown>)) {
      if (Array.isArray(ids)) memberRoles[userId] = ids.filter((id): id is string => typeof id === 'string');
    }
  }
  const customRoles = Array.isArray(roles)
    ? roles.filter((role): role is ParsedServerRoles['customRoles'][number] => Boolean(role) && typeof (role as { id?: unknown }).id === 'string')
    : [];
  return { memberRoles, customRoles };
}

export function MessageListProvider(props: MessageListProviderProps) {
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const handlers = useMemo(() => {
    const wrapped = {} as Record<keyof MessageListHandlers, (...args: never[]) => unknown>;
    for (const name of HANDLER_NAMES) {
      wrapped[name] = (...args: never[]) => {
        const handler = latest.current[name] as ((...inner: never[]) => unknown) | undefined;
        if (handler) return handler(...args);
        return name === 'formatTimestamp' ? defaultFormat(args[0] as string) : undefined;
      };
    }
    return wrapped as unknown as MessageListHandlers;
  }, []);
  const [messageRefs] = useState(() => new Map<string, HTMLElement>());
  const hasRemoval = Boolean(props.removeAttachment);
  const removeAttachment = useMemo(
    () => (hasRemoval ? (message: Message, url: string) => latest.current.removeAttachment!(message, url) : undefined),
    [hasRemoval],
  );
  const { user, isDarkTheme = true, isDM = false, currentServer = null, canManageMessages = false, canAddReactions = true, channelId } = props;
  const { pinnedMessageIds = EMPTY_SET, isPreview = false, renderAttachment = null, canPinMessages = false, canCreateThreads = false, dmChannelKey = null } = props;
  const parsedServerRoles = useMemo(() => parseServerRoles(isDM ? null : currentServer), [isDM, currentServer]);
  const bannedUserIds = useMemo<ReadonlySet<string>>(
    () => (isDM || !currentServer?.banned_users ? EMPTY_SET : new Set(currentServer.banned_users)),
    [isDM, currentServer],
  );
  const { channelResolver, roleResolver } = useServerResolvers(isDM ? null : currentServer?.id);
  const value = useMemo<MessageListContextValue>(
    () => ({
      ...handlers,
      user,
      isDarkTheme,
      isDM,
      messageRefs,
      renderAttachment,
      currentServer,
      canManageMessages,
      canAddReactions,
      channelId,
      pinnedMessageIds,
      removeAttachment,
      parsedServerRoles,
      bannedUserIds,
      isPreview,
      canPinMessages,
      canCreateThreads,
      dmChannelKey,
      channelResolver,
      roleResolver,
    }),
    [channelResolver, roleResolver, handlers, messageRefs, user, isDarkTheme, isDM, renderAttachment, currentServer, canManageMessages, canAddReactions, channelId, pinnedMessageIds, removeAttachment, parsedServerRoles, bannedUserIds, isPreview, canPinMessages, canCreateThreads, dmChannelKey],
  );
  const lookup = useLookup(props.replyLookup);
  return (
    <MessageListContext.Provider value={value}>
      <ReplyLookupContext.Provider value={lookup}>{props.children}</ReplyLookupContext.Provider>
    </MessageListContext.Provider>
  );
}

const NO_LOOKUP = (): Message | undefined => undefined;

function lookupOf(source: MessageListProviderProps['replyLookup']): (id: string) => Message | undefined {
  if (!source) return NO_LOOKUP;
  if (source instanceof Map) return (id: string) => source.get(id);
  const record = source as Record<string, Message>;
  return (id: string) => record[id];
}

function useLookup(source: MessageListProviderProps['replyLookup']): (id: string) => Message | undefined {
  return useMemo(() => lookupOf(source), [source]);
}

export function useMessageListContext(): MessageListContextValue {
  const value = useContext(MessageListContext);
  if (!value) throw new Error('useMessageListContext must be used within a MessageListProvider');
  return value;
}

export function useReplyLookup(): (id: string) => Message | undefined {
  return useContext(ReplyLookupContext);
}

// --- pane context ----------------------------------------------------------------------

export interface PaneContextValue {
  paneId: string;
  secondary: boolean;
}

const PaneContext = createContext<PaneContextValue>({ paneId: 'main', secondary: false });

export function PaneProvider({ paneId, secondary, children }: PaneContextValue & { children: ReactNode }) {
  const value = useMemo(() => ({ paneId, secondary }), [paneId, secondary]);
  return <PaneContext.Provider value={value}>{children}</PaneContext.Provider>;
}

export function usePane(): PaneContextValue {
  return useContext(PaneContext);
}

export function useIsSecondaryPane(): boolean {
  return useContext(PaneContext).secondary;
}
