// Helpers for building statement parameters from user text.

/** Escapes LIKE's wildcards so user text matches literally (used with ESCAPE '\'). */
export const escapeLike = (text: string) => text.replace(/[\\%_]/g, (c) => `\\${c}`);
