// The composer's public module: the message box, its drafts, typing notices
// and the typing line, and the pane-wide file drop.
export { ChatInput, type ChatInputProps, type ComposerChannel, type EditTarget, type ExternalSticker, type ReplyTarget, type UploadOptions } from './ChatInput.tsx';
export { draftState, setDraftText, toReplyPreview, type MessageDraft, type ReplyPreview } from './drafts.ts';
export { TypingIndicator, useTypingEmitter } from './typing.tsx';
export { useFileDrop } from './useFileDrop.ts';
export { formatTimeoutRemaining, useIsNarrowLayout, useMyTimeoutRemaining } from './surroundings.ts';
export { SLASH_COMMANDS } from './commands.ts';
