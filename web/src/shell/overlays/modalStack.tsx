// The window-wide stack of dialogs: any module opens a dialog by component and
// props without owning a place in the tree; the host renders the stack above
// the pages, bottom first. Components and props are held by reference.
import type { ComponentType } from 'react';
import { proxy, ref, useSnapshot } from 'valtio';

export interface ModalEntryProps {
  isOpen: boolean;
  onClose: () => void;
}

export interface ModalEntry {
  id: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  Component: ComponentType<any>;
  props: Record<string, unknown>;
}

export const modalState = proxy({ stack: [] as ModalEntry[] });

let counter = 0;

/** Puts a dialog on top of the stack; answers its id ("modal-<n>", never reused in a page). */
export function openModal<P extends object>(
  Component: ComponentType<P & ModalEntryProps>,
  props: P = {} as P,
): string {
  counter += 1;
  const id = `modal-${counter}`;
  const entry = ref({ id, Component, props: props as Record<string, unknown> });
  modalState.stack = [...modalState.stack, entry];
  return id;
}

/** Closes the dialog with this id, or the top one without an id. */
export function closeModal(id?: string): void {
  const stack = modalState.stack;
  if (id === undefined) {
    if (stack.length > 0) modalState.stack = stack.slice(0, -1);
    return;
  }
  if (stack.some((entry) => entry.id === id)) modalState.stack = stack.filter((entry) => entry.id !== id);
}

export function ModalHost() {
  // Entries are refs: the snapshot hands back the very components and props.
  const stack = useSnapshot(modalState).stack as readonly ModalEntry[];
  if (stack.length === 0) return null;
  return (
    <>
      {stack.map(({ id, Component, props }) => (
        <Component key={id} {...props} isOpen onClose={() => closeModal(id)} />
      ))}
    </>
  );
}
