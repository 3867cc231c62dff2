// The composer's suggestions: commands, emoji, channels, voice channels and
// mentions for the text before the caret. The list takes every key first
// while it shows; choosing replaces the trigger with the option's markup.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { useLingui } from '@lingui/react/macro';
import { matchSorter } from 'match-sorter';
import {
  applySuggestion,
  channelTypesFor,
  detectTrigger,
  ensureServerEmojis,
  personalEmojiToken,
  searchEmojis,
  searchPersonalEmoji,
  emojiCatalogue,
  type EmojiCatalogue,
  type Trigger,
  type TriggerType,
} from '../core/emoji/index.ts';
import { searchMembersForMention } from '../core/members/index.ts';
import { friendState } from '../core/friendStore/index.ts';
import { readCustomRoles } from '../core/records/index.ts';
import { serverStoreState } from '../core/serverStore/index.ts';

export const FRECENT_KEY = 'velmor:emoji:frecent';
const MEMBER_WAIT_MS = 300;

export interface SuggestionOption {
  key: string;
  label: string;
  description?: string;
  icon?: string;
  displayText: string;
  actualText?: string;
  group?: string;
  channelType?: string;
}

export interface SuggestionState {
  type: TriggerType | null;
  query: string;
  options: SuggestionOption[];
  selectedIndex: number;
  visible: boolean;
}

export interface SuggestionCommand {
  name: string;
  description: string;
}

const HIDDEN: SuggestionState = { type: null, query: '', options: [], selectedIndex: 0, visible: false };

function readFrecent(): Record<string, number> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(FRECENT_KEY) ?? '{}');
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, number>) : {};
  } catch {
    return {};
  }
}

function customOption(emoji: { id: string; name: string; url: string; animated?: boolean }, group: string, kind: string): SuggestionOption {
  return {
    key: `${kind}:${emoji.id}`,
    label: emoji.name,
    description: `:${emoji.name}:`,
    icon: emoji.url,
    displayText: `:${emoji.name}:`,
    actualText: personalEmojiToken(emoji),
    group,
  };
}

/**
 * Emoji options: personal, this server's, other servers', then standard ones
 * by local frequency (those only once the full emoji set is in).
 */
export function emojiOptions(
  query: string,
  serverId: string | null,
  serverIds: readonly string[],
  groups: { mine: string; custom: string; others: string; frequent: string; emoji: string },
  catalogue: EmojiCatalogue | null = emojiCatalogue.loaded(),
): SuggestionOption[] {
  const q = query.toLowerCase();
  const personal = searchPersonalEmoji(q).slice(0, 10).map((emoji) => customOption(emoji, groups.mine, 'personal-emoji'));
  const current = serverId ? searchEmojis(q, [serverId]).slice(0, 10).map((emoji) => customOption(emoji, groups.custom, 'custom-emoji')) : [];
  const others = searchEmojis(q, serverIds.filter((id) => id !== serverId))
    .slice(0, 10)
    .map((emoji) => customOption(emoji, groups.others, 'custom-emoji'));
  const frecent = readFrecent();
  const matchGrade = catalogue?.matchGrade ?? (() => 4);
  const standard = (catalogue?.STANDARD_EMOJI ?? []).map((emoji) => ({
    emoji,
    grade: Math.min(...[emoji.id, ...emoji.aliases, emoji.name.toLowerCase()].map((name) => matchGrade(name, q)), emoji.keywords.some((k) => k.includes(q)) ? 3 : 4),
  }))
    .filter((entry) => entry.grade < 4)
    .sort((a, b) => a.grade - b.grade)
    .slice(0, 20)
    .sort((a, b) => (frecent[b.emoji.id] ?? 0) - (frecent[a.emoji.id] ?? 0))
    .map(({ emoji }) => ({
      key: `emoji:${emoji.id}`,
      label: emoji.name,
      icon: emoji.natives[0],
      displayText: emoji.natives[0],
      actualText: emoji.natives[0],
      description: `:${emoji.id}:`,
      group: (frecent[emoji.id] ?? 0) > 0 ? groups.frequent : groups.emoji,
    }));
  return [...personal, ...current, ...others, ...standard];
}

export function useAutocomplete(
  serverId: string | null,
  commands: readonly SuggestionCommand[],
  setText: (value: string) => void,
  textareaRef: RefObject<HTMLTextAreaElement | null>,
) {
  const { t } = useLingui();
  const [state, setState] = useState<SuggestionState>(HIDDEN);
  const trigger = useRef<Trigger | null>(null);
  const memberTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(0);

  useEffect(() => () => {
    if (memberTimer.current) clearTimeout(memberTimer.current);
  }, []);

  const show = (type: TriggerType, query: string, options: SuggestionOption[]) =>
    setState(options.length > 0 ? { type, query, options, selectedIndex: 0, visible: true } : HIDDEN);

  const dismiss = () => {
    if (memberTimer.current) clearTimeout(memberTimer.current);
    trigger.current = null;
    setState(HIDDEN);
  };

  const onInputChange = (text: string, caret: number) => {
    if (memberTimer.current) clearTimeout(memberTimer.current);
    const found = detectTrigger(text.slice(0, caret));
    trigger.current = found;
    const ticket = ++latest.current;
    if (!found) {
      setState(HIDDEN);
      return;
    }
    const { type, query } = found;
    if (type === 'command') {
      const ranked = query ? matchSorter([...commands], query, { keys: ['name', 'description'] }) : [...commands];
      show(type, query, ranked.slice(0, 10).map((command) => ({ key: `command:${command.name}`, label: command.name, description: command.description, displayText: `/${command.name}`, group: t`Commands` })));
      return;
    }
    if (type === 'channel' || type === 'voice-channel') {
      if (!serverId) {
        setState(HIDDEN);
        return;
      }
      const kinds = channelTypesFor(type);
      const channels = serverStoreState.channels.filter((channel) => channel.serverId === serverId || !channel.serverId).filter((channel) => kinds.includes(String(channel.type ?? 'text')));
      const ranked = query ? matchSorter(channels, query, { keys: ['name'] }) : channels;
      const prefix = type === 'voice-channel' ? '#!' : '#';
      show(
        type,
        query,
        ranked.slice(0, 10).map((channel) => ({
          key: `channel:${channel.id}`,
          label: String(channel.name ?? ''),
          description: typeof channel.topic === 'string' ? channel.topic : undefined,
          displayText: `${prefix}${String(channel.name ?? '')}`,
          actualText: `<#${channel.id}>`,
          group: type === 'voice-channel' ? t`Voice channels` : t`Channels`,
          channelType: String(channel.type ?? 'text'),
        })),
      );
      return;
    }
    if (type === 'emoji') {
      const serverIds = serverStoreState.servers.map((server) => server.id);
      ensureServerEmojis(serverIds);
      const groups = { mine: t`Your Emoji`, custom: t`Custom Emoji`, others: t`Other Servers`, frequent: t`Frequently Used`, emoji: t`Emoji` };
      if (emojiCatalogue.loaded()) {
        show(type, query, emojiOptions(query, serverId, serverIds, groups));
        return;
      }
      // The first ":" loads the full set; a failed load still offers the custom emoji.
      const showLoaded = (catalogue: EmojiCatalogue | null) => {
        if (ticket === latest.current && trigger.current === found) show(type, query, emojiOptions(query, serverId, serverIds, groups, catalogue));
      };
      void emojiCatalogue.load().then(showLoaded, () => showLoaded(null));
      return;
    }
    // Mentions.
    if (!serverId) {
      const friends = friendState.friends
        .map((friend) => ({
          username: String(friend.details.username ?? friend.details.name ?? ''),
          name: String(friend.details.name ?? ''),
          id: friend.otherUserId || friend.friendId,
          avatar: friend.details.avatarUrl,
        }))
        .filter((friend) => friend.username);
      const ranked = query ? matchSorter(friends, query, { keys: ['username', 'name'] }) : friends;
      show(type, query, ranked.slice(0, 10).map((friend) => ({ key: `mention:${friend.id}`, label: friend.username, description: friend.name !== friend.username ? friend.name : undefined, icon: friend.avatar, displayText: `@${friend.username}`, actualText: `<@${friend.id}>`, group: t`Friends` })));
      return;
    }
    const server = serverStoreState.servers.find((entry) => entry.id === serverId);
    const roles = readCustomRoles(server ?? {}).filter((role) => role.id && role.name);
    const roleOptions = (query ? matchSorter(roles, query, { keys: ['name'] }) : roles).slice(0, 10).map((role) => ({
      key: `role:${role.id}`,
      label: String(role.name),
      icon: typeof role.color === 'string' ? role.color : undefined,
      displayText: `@${String(role.name)}`,
      actualText: `<@&${role.id}>`,
      group: t`Roles`,
    }));
    if (!query) {
      show(type, query, roleOptions);
      return;
    }
    memberTimer.current = setTimeout(() => {
      void searchMembersForMention(serverId, query)
        .then((members) => {
          if (ticket !== latest.current) return;
          const memberOptions = members.slice(0, 10).map((member) => {
            const id = String(member.userId ?? member.id ?? '');
            const label = String(member.username || member.name || id || 'unknown');
            const name = typeof member.name === 'string' ? member.name : '';
            return { key: `mention:${id}`, label, description: name && name !== label ? name : undefined, icon: typeof member.avatarUrl === 'string' ? member.avatarUrl : undefined, displayText: `@${label}`, actualText: `<@${id}>`, group: t`Members` };
          });
          show(type, query, [...roleOptions, ...memberOptions]);
        })
        .catch(() => {
          if (ticket === latest.current) setState(HIDDEN);
        });
    }, MEMBER_WAIT_MS);
  };

  const selectOption = (option: SuggestionOption) => {
    const box = textareaRef.current;
    const at = trigger.current;
    if (!box || !at) return;
    const result = applySuggestion(box.value, at, box.selectionStart ?? box.value.length, option.actualText ?? option.displayText);
    if (option.key.startsWith('emoji:')) {
      const frecent = readFrecent();
      const id = option.key.slice('emoji:'.length);
      frecent[id] = (frecent[id] ?? 0) + 1;
      try {
        localStorage.setItem(FRECENT_KEY, JSON.stringify(frecent));
      } catch {
        // A convenience only.
      }
    }
    dismiss();
    setText(result.text);
    requestAnimationFrame(() => {
      box.focus();
      box.setSelectionRange(result.caret, result.caret);
    });
  };

  const onKeyDown = (event: KeyboardEvent): boolean => {
    if (!state.visible || state.options.length === 0) return false;
    const count = state.options.length;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setState({ ...state, selectedIndex: (state.selectedIndex + step + count) % count });
      return true;
    }
    if (event.key === 'Enter' || event.key === 'Tab') {
      event.preventDefault();
      selectOption(state.options[state.selectedIndex]);
      return true;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      dismiss();
      return true;
    }
    return false;
  };

  return { state, onKeyDown, onInputChange, selectOption, dismiss, textareaRef };
}
