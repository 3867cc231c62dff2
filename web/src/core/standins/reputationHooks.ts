// What the reconnect processor asks of the reputation points. They arrive with
// their own issue; until then this does nothing.

/** Reloads the reputation summary when it had been loaded. */
export async function reloadMojoSummaryIfLoaded(): Promise<void> {}
