// The style sheet through which the layout editor's changes take effect:
// region text sizes and backgrounds, panels moved to the other side, hidden
// regions. Nothing is rendered while there is nothing to apply.
import { editLayoutCss, useEditLayoutStore } from './panelLayoutStore.ts';

export function EditLayoutStyles() {
  const styles = useEditLayoutStore((state) => state.styles);
  const sides = useEditLayoutStore((state) => state.sides);
  const hidden = useEditLayoutStore((state) => state.hidden);
  const css = editLayoutCss({ styles, sides, hidden });
  if (!css) return null;
  return <style data-edit-layout="">{css}</style>;
}
