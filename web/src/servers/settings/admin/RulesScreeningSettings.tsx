// The rules and screening tab: the switch, approval, rules and terms that
// drive the screening gate, saved through the server update.
import { useMemo } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import type { Server } from '../../../core/records/index.ts';
import { fieldHint, fieldLabel, textArea, Toggle } from '../../../shell/ui/index.ts';
import { useServerForm } from './useServerForm.tsx';

export const RULES_MAX = 4000;
export const TERMS_MAX = 8000;

interface Form {
  screeningEnabled: boolean;
  screeningRules: string;
  screeningTerms: string;
  screeningRequireApproval: boolean;
}

const formOf = (server: Server): Form => ({
  screeningEnabled: server.screeningEnabled === true,
  screeningRules: typeof server.screeningRules === 'string' ? server.screeningRules : '',
  screeningTerms: typeof server.screeningTerms === 'string' ? server.screeningTerms : '',
  screeningRequireApproval: server.screeningRequireApproval === true,
});

interface Props {
  server: Server;
  onDirtyChange: (dirty: boolean) => void;
  nudge: number;
}

export function RulesScreeningSettings({ server, onDirtyChange, nudge }: Props) {
  const { t } = useLingui();
  const saved = useMemo(() => formOf(server), [server.screeningEnabled, server.screeningRules, server.screeningTerms, server.screeningRequireApproval]); // eslint-disable-line react-hooks/exhaustive-deps
  const { form, setForm, bar } = useServerForm(server.id, saved, { onDirtyChange, nudge, savedText: t`Rules settings saved`, failedText: t`Failed to save rules settings` });
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((current) => ({ ...current, [key]: value }));

  return (
    <div className="sa-tab" data-testid="rules-tab">
      <section className="sa-section">
        <h3>
          <Trans>Screening</Trans>
        </h3>
        <div className="sa-switch-row">
          <div>
            <strong>
              <Trans>Rules screening</Trans>
            </strong>
            <p className={fieldHint}>
              <Trans>New members must accept rules before accessing channels</Trans>
            </p>
          </div>
          <Toggle checked={form.screeningEnabled} label={t`Rules screening`} onChange={(value) => set('screeningEnabled', value)} />
        </div>
        {form.screeningEnabled ? (
          <>
            <div className="sa-switch-row">
              <div>
                <strong>
                  <Trans>Require admin approval</Trans>
                </strong>
                <p className={fieldHint}>
                  <Trans>After accepting rules, members must be manually approved by an admin</Trans>
                </p>
              </div>
              <Toggle checked={form.screeningRequireApproval} label={t`Require admin approval`} onChange={(value) => set('screeningRequireApproval', value)} />
            </div>
            <label className="sa-field">
              <span className={fieldLabel}>
                <Trans>Server rules</Trans>
                <span className="sa-counter">
                  {form.screeningRules.length}/{RULES_MAX}
                </span>
              </span>
              <textarea
                className={textArea}
                rows={6}
                maxLength={RULES_MAX}
                value={form.screeningRules}
                placeholder={t`Be respectful to all members` + '\n' + t`No spam or self-promotion`}
                onChange={(event) => set('screeningRules', event.target.value)}
              />
              <span className={fieldHint}>
                <Trans>One rule per line. They are shown as a numbered list.</Trans>
              </span>
            </label>
            <label className="sa-field">
              <span className={fieldLabel}>
                <Trans>Terms & conditions (optional)</Trans>
                <span className="sa-counter">
                  {form.screeningTerms.length}/{TERMS_MAX}
                </span>
              </span>
              <textarea
                className={textArea}
                rows={6}
                maxLength={TERMS_MAX}
                value={form.screeningTerms}
                placeholder={t`By joining this server you agree to...`}
                onChange={(event) => set('screeningTerms', event.target.value)}
              />
              <span className={fieldHint}>
                <Trans>Custom legal or community terms, shown in a scrolling box under the rules.</Trans>
              </span>
            </label>
          </>
        ) : null}
      </section>
      {bar}
    </div>
  );
}
