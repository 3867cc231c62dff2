// Tasks: the task store with its actions and realtime processor, the view
// engine behind the board, table and list, the built-in properties, and the
// shared task document hook.
export * from './state.ts';
export * from './actions.ts';
export { handleTaskCreate, handleTaskDelete, handleTaskUpdate, registerTaskProcessors } from './processor.ts';
export * from './taskView.ts';
export * from './properties.ts';

export { useTaskDoc, SAVE_DELAY_MS, type TaskDocHandle, type TaskDocStatus, type TaskDocSocket } from './useTaskDoc.ts';
export { clearSignedFiles, displayUrl, fileKeyOf, isSafeAttachmentUrl } from './signedFiles.ts';
export { useLoadedMembers, useMyUserId, useTaskState } from './hooks.ts';
