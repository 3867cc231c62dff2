// The search box over the member and ban lists.
import { useLingui } from '@lingui/react/macro';
import { Search } from 'lucide-react';
import { textField } from '../../../shell/ui/index.ts';

export function NameSearch({ value, label, onChange }: { value: string; label: string; onChange: (value: string) => void }) {
  const { t } = useLingui();
  return (
    <label className="sa-search">
      <Search size={14} aria-hidden="true" />
      <input className={textField} type="search" value={value} placeholder={t`Search by name or username...`} aria-label={label} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
