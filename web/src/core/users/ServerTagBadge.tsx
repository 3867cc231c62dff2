// The small pill of a user's server tag.
import { useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { chip, cx } from '../../shell/ui/index.ts';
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
      className={cx(chip, 'server-tag', className)}
      title={t`${name} — from a server this user belongs to`}
    >
      {tag.icon && !iconFailed && (
        <img className="server-tag-icon" src={tag.icon} alt="" width={11} height={11} onError={() => setIconFailed(true)} />
      )}
      <span className="server-tag-name">{name}</span>
    </span>
  );
}
