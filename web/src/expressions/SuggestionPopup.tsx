// The suggestion list above the composer's box, grouped under headings, the
// matched part of each label emphasised; a press chooses without taking the
// focus from the box.
import { useEffect, useRef } from 'react';
import { useLingui } from '@lingui/react/macro';
import type { SuggestionOption, SuggestionState } from './useAutocomplete.tsx';

function Emphasised({ label, query }: { label: string; query: string }) {
  const at = query ? label.toLowerCase().indexOf(query.toLowerCase()) : -1;
  if (at < 0) return <>{label}</>;
  return (
    <>
      {label.slice(0, at)}
      <strong>{label.slice(at, at + query.length)}</strong>
      {label.slice(at + query.length)}
    </>
  );
}

export function SuggestionPopup({ state, onSelect }: { state: SuggestionState; onSelect: (option: SuggestionOption) => void }) {
  const { t } = useLingui();
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest' });
  }, [state.selectedIndex]);
  if (!state.visible) return null;
  const name =
    state.type === 'mention' ? t`Mention suggestions` : state.type === 'emoji' ? t`Emoji suggestions` : state.type === 'command' ? t`Command suggestions` : t`Channel suggestions`;
  const fallbackGroup = state.type === 'mention' ? t`Members` : t`Emoji`;
  const groups = state.options.map((option) => option.group ?? fallbackGroup);
  return (
    <div ref={list} className="xp-suggest" role="listbox" aria-label={name} data-testid="suggestions">
      {state.options.map((option, index) => {
        const heading = index === 0 || groups[index] !== groups[index - 1] ? groups[index] : null;
        const image = option.icon && /^(https?:|\/)/.test(option.icon);
        return (
          <div key={option.key}>
            {heading ? <div className="xp-suggest-group">{heading}</div> : null}
            <div
              role="option"
              aria-selected={index === state.selectedIndex}
              className="xp-suggest-row"
              onMouseDown={(event) => {
                event.preventDefault();
                onSelect(option);
              }}
            >
              {image ? <img src={option.icon} alt="" width={20} height={20} /> : option.key.startsWith('emoji:') ? <span>{option.icon}</span> : null}
              <span className="xp-suggest-label">
                {state.type === 'emoji' ? null : option.displayText.slice(0, option.displayText.length - option.label.length)}
                <Emphasised label={option.label} query={state.query} />
              </span>
              {option.description ? <small>{option.description}</small> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
}
