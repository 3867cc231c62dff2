// The upload service's public module: uploads with progress and
// cancellation, the accepted file types, the staging of files for a post and
// the account's limits.
export {
  ALLOWED_ATTACHMENT_EXTENSIONS,
  DEFAULT_UPLOAD_LIMIT_BYTES,
  isAllowedAttachment,
  isUploadAborted,
  MAX_UPLOAD_BYTES,
  splitByExtension,
  UploadAbortedError,
  uploadErrorText,
  uploadFile,
  uploadFiles,
  channelUploadUrl,
  wholeMib,
  type UploadAnswer,
  type UploadFileOptions,
  type UploadFilesOptions,
  type UploadResult,
} from './uploadService.ts';
export { MAX_ATTACHMENTS, stageFiles, useAttachmentStaging, type StagedPreview } from './useAttachmentStaging.ts';
export { accountLimitsState, loadAccountLimits, stagingLimitBytes, useAccountLimits } from './accountLimits.ts';
