// The form of a settings tab saved through the server update: it starts again
// from the server's values whenever they change, reports whether it differs
// from them, and offers the unsaved-changes bar that resets or saves it.
import { useEffect, useState } from 'react';
import type { Server } from '../../../core/records/index.ts';
import { updateServer } from '../../../core/servers/index.ts';
import { showErrorToast, showSuccessToast } from '../../../shell/ui/index.ts';
import { UnsavedChangesBar } from '../UnsavedChangesBar.tsx';

/** `saved` holds server fields under their own names, so the form is sent as server changes as it is. */
export function useServerForm<F extends object>(
  serverId: string,
  saved: F,
  { onDirtyChange, nudge, savedText, failedText }: { onDirtyChange: (dirty: boolean) => void; nudge: number; savedText: string; failedText: string },
) {
  const [form, setForm] = useState(saved);
  const [saving, setSaving] = useState(false);
  // The form starts again from the server whenever the server's values change.
  const [shownSaved, setShownSaved] = useState(saved);
  if (shownSaved !== saved) {
    setShownSaved(saved);
    setForm(saved);
  }
  const dirty = (Object.keys(saved) as (keyof F)[]).some((key) => saved[key] !== form[key]);
  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange(false), [onDirtyChange]);

  const save = async () => {
    setSaving(true);
    const answer = await updateServer(serverId, { ...form } as Partial<Server>);
    setSaving(false);
    if (answer.success) showSuccessToast(savedText);
    else showErrorToast(failedText);
  };

  const bar = dirty ? <UnsavedChangesBar onReset={() => setForm(saved)} onSave={() => void save()} saving={saving} nudge={nudge} /> : null;
  return { form, setForm, bar };
}
