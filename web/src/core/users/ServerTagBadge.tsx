// The small pill of a user's server tag.
import { useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { ui } from '../ui/classes.ts';
import './ServerTagBadge.css';

export interface ServerTag {
  name?: string | null;
  icon?: string | null;
}

export function ServerTagBadge({ tag, className }: { tag?: ServerTag | null; className?: string }) {
  const { t } = useLingui();
  const [iconFailed, setIconFailed] = useState(false);
  const name = tag?.name;
  if (!name) return null;
  return (
    <span
      className={[ui.chip, 'vl-server-tag', className].filter(Boolean).join(' ')}
      title={t`${name} — from a server this user belongs to`}
    >
      {tag.icon && !iconFailed && (
        <img className="vl-server-tag__icon" src={tag.icon} alt="" width={11} height={11} onError={() => setIconFailed(true)} />
      )}
      <span className="vl-server-tag__name">{name}</span>
    </span>
  );
}
