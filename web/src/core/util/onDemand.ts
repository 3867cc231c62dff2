// A module that loads on first use rather than with the page: one load at a
// time, its value kept once in, and a failed load forgotten so the next use
// tries again.
export interface OnDemand<T> {
  /** Starts the load, or joins the one under way. */
  load(): Promise<T>;
  /** The value once loaded, else null. */
  loaded(): T | null;
}

export function onDemand<T>(importer: () => Promise<T>): OnDemand<T> {
  let value: T | null = null;
  let pending: Promise<T> | null = null;
  return {
    load() {
      pending ??= importer().then(
        (loaded) => (value = loaded),
        (error: unknown) => {
          pending = null;
          throw error;
        },
      );
      return pending;
    },
    loaded: () => value,
  };
}
