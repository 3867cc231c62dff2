// A quote opened by a callout marker ("> [!NOTE]"): a header with the kind's
// icon and word over the quote's content.
import type { ReactNode } from 'react';
import { AlertCircle, AlertTriangle, Info, Lightbulb } from 'lucide-react';
import type { CalloutType } from './treePlugins.ts';

const CALLOUTS: Record<CalloutType, { icon: typeof Info; colour: string }> = {
  NOTE: { icon: Info, colour: 'var(--info)' },
  TIP: { icon: Lightbulb, colour: 'var(--success)' },
  IMPORTANT: { icon: AlertCircle, colour: 'var(--accent-mark)' },
  WARNING: { icon: AlertTriangle, colour: 'var(--warning)' },
  CAUTION: { icon: AlertCircle, colour: 'var(--danger)' },
};

export function Callout({ type, children }: { type: CalloutType; children?: ReactNode }) {
  const { icon: Icon, colour } = CALLOUTS[type];
  return (
    <div className="md-callout" data-callout={type.toLowerCase()} style={{ borderColor: colour }}>
      <div className="md-callout-head" style={{ color: colour }}>
        <Icon size={15} aria-hidden="true" />
        {type}
      </div>
      <div className="md-callout-body">{children}</div>
    </div>
  );
}
