// Choosing a member of the server: a search field asking the member list 220 ms
// after typing stops (only the latest answer counts), arrow keys to move,
// Enter to choose, Escape to cancel.
import { useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { logger } from '../core/logger.ts';
import { searchTaskMembers, type TaskPerson } from '../core/tasks/index.ts';

const log = logger('PersonPicker');
const SEARCH_DELAY_MS = 220;
const PAGE = 20;

export interface PersonPickerProps {
  serverId: string;
  value: string | null;
  currentLabel?: string | null;
  onSelect: (id: string, label: string) => void;
  onCancel: () => void;
}

export function PersonPicker({ serverId, value, currentLabel, onSelect, onCancel }: PersonPickerProps) {
  const [search, setSearch] = useState('');
  const [answer, setAnswer] = useState<{ search: string; people: TaskPerson[] } | null>(null);
  const [active, setActive] = useState(0);
  const people = answer?.people ?? null;
  const searching = answer?.search !== search;
  const latest = useRef(0);

  useEffect(() => {
    const ask = ++latest.current;
    const controller = new AbortController();
    const timer = setTimeout(() => {
      searchTaskMembers(serverId, search.trim(), controller.signal).then(
        (found) => {
          if (ask !== latest.current) return;
          setAnswer({ search, people: found });
          setActive(0);
        },
        (error: unknown) => {
          if (ask !== latest.current) return;
          log.error('Member search failed', error);
          setAnswer({ search, people: [] });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [serverId, search]);

  const list = people ?? [];
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' && list.length > 0) {
      event.preventDefault();
      setActive((active + 1) % list.length);
    } else if (event.key === 'ArrowUp' && list.length > 0) {
      event.preventDefault();
      setActive((active - 1 + list.length) % list.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const person = list[active];
      if (person) onSelect(person.id, person.label);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };

  return (
    <div className="tk-picker" onKeyDown={onKeyDown}>
      <div className="tk-picker__search">
        <input
          autoFocus
          className="k-field"
          aria-label={t`Search members`}
          placeholder={t`Search members`}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        {search && (
          <button type="button" className="k-btn k-btn-ghost" onClick={() => setSearch('')}>
            <Trans>Clear</Trans>
          </button>
        )}
      </div>
      {currentLabel && value && (
        <div className="tk-picker__current">
          {currentLabel}
        </div>
      )}
      <div role="listbox" className="tk-picker__list">
        {searching && people === null ? (
          <div className="tk-picker__note">
            <Trans>Searching…</Trans>
          </div>
        ) : list.length === 0 ? (
          <div className="tk-picker__note">{search.trim() ? <Trans>Nobody matches that.</Trans> : <Trans>No members to show.</Trans>}</div>
        ) : (
          list.map((person, index) => (
            <button
              key={person.id}
              type="button"
              role="option"
              aria-selected={index === active}
              className={`tk-picker__item${index === active ? ' is-active' : ''}`}
              onMouseEnter={() => setActive(index)}
              onClick={() => onSelect(person.id, person.label)}
            >
              {person.label}
              {person.id === value && (
                <span className="tk-picker__mark">
                  <Trans>Current</Trans>
                </span>
              )}
            </button>
          ))
        )}
        {searching && people !== null && (
          <div className="tk-picker__note">
            <Trans>Searching…</Trans>
          </div>
        )}
      </div>
      {list.length === PAGE && (
        <div className="tk-picker__note">
          <Trans>Showing the first {PAGE} — keep typing to narrow it.</Trans>
        </div>
      )}
    </div>
  );
}
