// The moderation tab: the verification level and the explicit content
// filter as radio cards, saved through the server update.
import { useMemo, useRef, type KeyboardEvent } from 'react';
import { useLingui } from '@lingui/react/macro';
import type { Server } from '../../../core/records/index.ts';
import { radioStep } from '../../../core/serverAdmin/index.ts';
import { cx, fieldHint } from '../../../shell/ui/index.ts';
import { useServerForm } from './useServerForm.tsx';

interface Choice {
  value: number;
  label: string;
  description: string;
}

function RadioCards({ title, lead, choices, value, onChange, testId }: { title: string; lead: string; choices: Choice[]; value: number; onChange: (value: number) => void; testId: string }) {
  const refs = useRef<(HTMLDivElement | null)[]>([]);
  const onKey = (event: KeyboardEvent, index: number) => {
    const next = radioStep(index, event.key, choices.length);
    if (next === null) {
      if (event.key === ' ' || event.key === 'Enter') {
        event.preventDefault();
        onChange(choices[index]!.value);
      }
      return;
    }
    event.preventDefault();
    onChange(choices[next]!.value);
    refs.current[next]?.focus();
  };
  return (
    <section className="sa-section">
      <h3 id={`${testId}-title`}>{title}</h3>
      <p className={fieldHint}>{lead}</p>
      <div role="radiogroup" aria-labelledby={`${testId}-title`} className="sa-cards" data-testid={testId}>
        {choices.map((choice, index) => {
          const checked = choice.value === value;
          return (
            <div
              key={choice.value}
              ref={(node) => {
                refs.current[index] = node;
              }}
              role="radio"
              aria-checked={checked}
              tabIndex={checked ? 0 : -1}
              className={cx('sa-card', checked && 'sa-card--on')}
              onClick={() => onChange(choice.value)}
              onKeyDown={(event) => onKey(event, index)}
            >
              <strong>{choice.label}</strong>
              <span>{choice.description}</span>
            </div>
          );
        })}
      </div>
    </section>
  );
}

const level = (value: unknown, max: number) => (typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= max ? value : 0);

export function ModerationSettings({ server, onDirtyChange, nudge }: { server: Server; onDirtyChange: (dirty: boolean) => void; nudge: number }) {
  const { t } = useLingui();
  const saved = useMemo(
    () => ({ verificationLevel: level(server.verificationLevel, 3), explicitContentFilter: level(server.explicitContentFilter, 2) }),
    [server.verificationLevel, server.explicitContentFilter],
  );
  const { form, setForm, bar } = useServerForm(server.id, saved, {
    onDirtyChange,
    nudge,
    savedText: t`Moderation settings saved`,
    failedText: t`Failed to save moderation settings`,
  });

  const levels: Choice[] = [
    { value: 0, label: t`None`, description: t`Unrestricted` },
    { value: 1, label: t`Low`, description: t`Must have a verified email` },
    { value: 2, label: t`Medium`, description: t`Must have a verified email and account older than 5 minutes` },
    { value: 3, label: t`High`, description: t`Must have a verified email, account older than 5 days, and be a member for 30+ minutes` },
  ];
  const filters: Choice[] = [
    { value: 0, label: t`No scanning`, description: t`Disabled` },
    { value: 1, label: t`Scan images from members without a role — blur if NSFW detected`, description: t`Recommended for most servers` },
    { value: 2, label: t`Scan all images — blur if NSFW detected`, description: t`High protection` },
  ];

  return (
    <div className="sa-tab" data-testid="moderation-tab">
      <RadioCards
        testId="verification-level"
        title={t`Verification Level`}
        lead={t`Set the criteria users must meet before they can send messages`}
        choices={levels}
        value={form.verificationLevel}
        onChange={(value) => setForm((current) => ({ ...current, verificationLevel: value }))}
      />
      <RadioCards
        testId="content-filter"
        title={t`Explicit Content Filter`}
        lead={t`Scan images for nudity in normal channels. NSFW channels are always unfiltered.`}
        choices={filters}
        value={form.explicitContentFilter}
        onChange={(value) => setForm((current) => ({ ...current, explicitContentFilter: value }))}
      />
      {bar}
    </div>
  );
}
