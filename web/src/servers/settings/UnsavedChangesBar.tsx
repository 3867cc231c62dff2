// The bar a settings form shows while it has unsaved changes: "Reset" and
// "Save Changes"; a nudge (leaving while dirty) highlights it for 900 ms.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Loader2 } from 'lucide-react';
import { buttonPrimary, buttonSecondary, cx } from '../../shell/ui/index.ts';

export const NUDGE_MS = 900;

export interface UnsavedChangesBarProps {
  onReset: () => void;
  onSave: () => void;
  saving: boolean;
  /** Grows by one with every nudge. */
  nudge: number;
  isMobile?: boolean;
  disabled?: boolean;
}

export function UnsavedChangesBar({ onReset, onSave, saving, nudge, isMobile = false, disabled = false }: UnsavedChangesBarProps) {
  const { t } = useLingui();
  const [shownNudge, setShownNudge] = useState(0);
  const [highlight, setHighlight] = useState(false);
  if (nudge !== shownNudge) {
    setShownNudge(nudge);
    if (nudge > 0) setHighlight(true);
  }
  useEffect(() => {
    if (!highlight) return;
    const timer = setTimeout(() => setHighlight(false), NUDGE_MS);
    return () => clearTimeout(timer);
  }, [highlight, nudge]);
  return (
    <div role="region" aria-label={t`Unsaved changes`} className={cx('ss-unsaved', highlight && 'ss-unsaved--nudged', isMobile && 'ss-unsaved--mobile')} data-testid="unsaved-bar" data-nudged={highlight || undefined}>
      <span aria-live="polite">{highlight ? <Trans>Careful — you have unsaved changes.</Trans> : null}</span>
      <div className="ss-unsaved__actions">
        <button type="button" className={buttonSecondary} onClick={onReset} disabled={saving}>
          <Trans>Reset</Trans>
        </button>
        <button type="button" className={buttonPrimary} onClick={onSave} disabled={saving || disabled}>
          {saving ? <Loader2 size={14} className="crop-spinner" aria-hidden="true" /> : null}
          {saving ? <Trans>Saving...</Trans> : <Trans>Save Changes</Trans>}
        </button>
      </div>
    </div>
  );
}
