// The "Categories" checkboxes of the bot profile and the app form.
import { Trans } from '@lingui/react/macro';
import { fieldLabel } from '../../shell/ui/index.ts';

/** `list` with `value` in it when `on`, without it otherwise. */
export const toggleIn = (list: readonly string[], value: string, on: boolean) => (on ? [...list.filter((item) => item !== value), value] : list.filter((item) => item !== value));

export function CategoryChecks({ categories, chosen, onChange }: { categories: readonly { value: string; label: string }[]; chosen: readonly string[]; onChange: (chosen: string[]) => void }) {
  return (
    <>
      <span className={fieldLabel}>
        <Trans>Categories</Trans>
      </span>
      <div className="bt-row bt-row--wrap">
        {categories.map((category) => (
          <label key={category.value} className="bt-perm">
            <input type="checkbox" checked={chosen.includes(category.value)} onChange={(event) => onChange(toggleIn(chosen, category.value, event.target.checked))} />
            {category.label}
          </label>
        ))}
      </div>
    </>
  );
}
