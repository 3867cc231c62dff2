// The picker behind the title bar's "New tab" button: find a server or a
// person and open (or select) their tab.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { DRAG_REGION_ATTRIBUTE } from '../desktop.ts';
import { friendState } from '../../core/friends/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { dxUi, menuItem, ServerIcon, textField, useFocusReturn, UserAvatar } from '../ui/index.ts';

export const PICKER_WIDTH = 320;

/** Fixed, 4 px below the button, its left edge kept 8 px inside the window. */
export function pickerPlacement(button: { left: number; bottom: number }, windowWidth: number): { left: number; top: number } {
  return { left: Math.max(8, Math.min(button.left, windowWidth - PICKER_WIDTH - 8)), top: button.bottom + 4 };
}

export interface PickerPerson {
  id: string;
  name: string;
  avatarUrl?: string | null;
}

interface PersonSource {
  otherUserId: string;
  details?: { name?: string | null; username?: string | null; avatarUrl?: string | null } | null;
  otherUser?: { name?: string | null; username?: string | null; avatarUrl?: string | null } | null;
}

/** Friends first, then the other people of the conversation list; one entry per user. */
export function pickerPeople(friends: readonly PersonSource[], conversations: readonly PersonSource[], unknown: string): PickerPerson[] {
  const people = new Map<string, PickerPerson>();
  const add = (id: string, who: PersonSource['details']) => {
    if (!id || people.has(id)) return;
    people.set(id, { id, name: who?.name || who?.username || unknown, avatarUrl: who?.avatarUrl ?? null });
  };
  for (const friend of friends) add(friend.otherUserId, friend.details);
  for (const conversation of conversations) add(conversation.otherUserId, conversation.otherUser);
  return [...people.values()];
}

export interface NewTabPickerProps {
  anchor: HTMLElement | null;
  onClose: () => void;
  onPickServer: (serverId: string) => void;
  onPickDm: (userId: string) => void;
}

export function NewTabPicker({ anchor, onClose, onPickServer, onPickDm }: NewTabPickerProps) {
  const { t } = useLingui();
  const { servers } = useSnapshot(serverStoreState);
  const { friends, conversations } = useSnapshot(friendState);
  const [query, setQuery] = useState('');
  const [place] = useState(() => {
    const rect = anchor?.getBoundingClientRect();
    return pickerPlacement({ left: rect?.left ?? 0, bottom: rect?.bottom ?? 0 }, window.innerWidth);
  });
  const panel = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  useFocusReturn();

  const q = query.trim().toLowerCase();
  const people = useMemo(() => pickerPeople(friends, conversations, t`Unknown`), [friends, conversations, t]);
  const foundServers = servers.filter((server) => (server.name ?? '').toLowerCase().includes(q));
  const foundPeople = people.filter((person) => person.name.toLowerCase().includes(q));

  useLayoutEffect(() => field.current?.focus(), []);

  // A press outside the picker and its button closes it.
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !anchor?.contains(target)) onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [anchor, onClose]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [field.current, ...Array.from(panel.current?.querySelectorAll<HTMLElement>('[data-pick]') ?? [])].filter(Boolean) as HTMLElement[];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
    items[next]?.focus();
  };

  return (
    <div
      ref={panel}
      className="new-tab-picker"
      role="dialog"
      aria-label={t`Open in a new tab`}
      style={{ left: place.left, top: place.top }}
      onKeyDown={onKeyDown}
      {...{ [DRAG_REGION_ATTRIBUTE]: 'false' }}
    >
      <input
        ref={field}
        className={textField}
        value={query}
        placeholder={t`Find a server or person…`}
        aria-label={t`Find a server or person`}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="new-tab-picker__list">
        {foundServers.length === 0 && foundPeople.length === 0 ? (
          <p className="new-tab-picker__empty">
            <Trans>No match.</Trans>
          </p>
        ) : (
          <>
            {foundServers.length > 0 && (
              <section>
                <h3 className={dxUi.eyebrow}>
                  <Trans>Servers</Trans>
                </h3>
                {foundServers.map((server) => (
                  <button key={server.id} type="button" data-pick="" className={menuItem} onClick={() => onPickServer(server.id)}>
                    <ServerIcon server={server} size="xs" />
                    <span>{server.name}</span>
                  </button>
                ))}
              </section>
            )}
            {foundPeople.length > 0 && (
              <section>
                <h3 className={dxUi.eyebrow}>
                  <Trans>Direct Messages</Trans>
                </h3>
                {foundPeople.map((person) => (
                  <button key={person.id} type="button" data-pick="" className={menuItem} onClick={() => onPickDm(person.id)}>
                    <UserAvatar user={{ id: person.id, name: person.name, avatarUrl: person.avatarUrl ?? null }} size="2xs" />
                    <span>{person.name}</span>
                  </button>
                ))}
              </section>
            )}
          </>
        )}
      </div>
    </div>
  );
}
