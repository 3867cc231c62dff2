// Actions that later data features (member lists, ...) add to the server
// store's view hook; they join from their own folder.
const extraActions: Record<string, unknown> = {};

export function registerServerStoreActions(actions: Record<string, unknown>): void {
  Object.assign(extraActions, actions);
}

/** The actions joined so far, by name. */
export function serverStoreExtraActions(): Readonly<Record<string, unknown>> {
  return extraActions;
}
