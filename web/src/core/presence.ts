// The presence store's public module (the interface kit's avatar reads it
// here); it lives in the people module with idle detection.
export * from './people/index.ts';
