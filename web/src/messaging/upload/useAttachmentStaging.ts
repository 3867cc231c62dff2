// Files chosen for a post before they are uploaded: checked by type and by
// the account's upload limit, at most ten, with previews and the handlers of
// a drop area. The upload service's own 10 MiB ceiling still applies when
// they are sent, so a file between the two is refused then, per file.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { t } from '@lingui/core/macro';
import { showErrorToast } from '../../shell/ui/index.ts';
import { useAccountLimits } from './accountLimits.ts';
import { splitByExtension, wholeMib } from './uploadService.ts';

export const MAX_ATTACHMENTS = 10;

export interface StagedPreview {
  name: string;
  size: number;
  type: string;
  url: string;
}

export interface StagingOutcome<T> {
  staged: T[];
  /** Error texts to show, in order. */
  errors: string[];
}

/** The pure part of adding files: which are kept and which messages the refusals give. */
export function stageFiles<T extends Pick<File, 'name' | 'size'>>(
  current: readonly T[],
  added: readonly T[],
  limitBytes: number,
  canAttachFiles: boolean,
): StagingOutcome<T> {
  if (!canAttachFiles) return { staged: [...current], errors: [t`You don't have permission to attach files`] };
  const errors: string[] = [];
  const { valid, rejected } = splitByExtension(added);
  if (rejected.length > 0) {
    const names = rejected.map((file) => file.name).join(', ');
    errors.push(t`Unsupported file type: ${names}`);
  }
  const tooLarge = valid.filter((file) => file.size > limitBytes);
  if (tooLarge.length > 0) {
    const limitMb = wholeMib(limitBytes);
    const names = tooLarge.map((file) => file.name).join(', ');
    errors.push(t`File too large (max ${limitMb}MB): ${names}`);
  }
  const fitting = valid.filter((file) => file.size <= limitBytes);
  return { staged: [...current, ...fitting].slice(0, MAX_ATTACHMENTS), errors };
}

export function useAttachmentStaging({ canAttachFiles }: { canAttachFiles: boolean }) {
  const { uploadLimitBytes } = useAccountLimits();
  const [attachments, setAttachments] = useState<File[]>([]);
  const [isDragOver, setIsDragOver] = useState(false);
  const depth = useRef(0);

  const previewUrls = useMemo<StagedPreview[]>(
    () => attachments.map((file) => ({ name: file.name, size: file.size, type: file.type, url: URL.createObjectURL(file) })),
    [attachments],
  );
  // Each list of previews lets go of its object URLs when it is replaced and when the hook ends.
  useEffect(() => () => previewUrls.forEach((preview) => URL.revokeObjectURL(preview.url)), [previewUrls]);

  const addFiles = useCallback(
    (files: readonly File[]) => {
      const outcome = stageFiles(attachments, files, uploadLimitBytes, canAttachFiles);
      outcome.errors.forEach(showErrorToast);
      setAttachments(outcome.staged);
    },
    [attachments, uploadLimitBytes, canAttachFiles],
  );

  const removeFile = useCallback((index: number) => setAttachments((current) => current.filter((_, i) => i !== index)), []);
  const clearAll = useCallback(() => setAttachments([]), []);

  const dragHandlers = useMemo(() => {
    const stop = (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
    };
    return {
      handleDragEnter: (event: DragEvent) => {
        stop(event);
        depth.current += 1;
        if (Array.from(event.dataTransfer?.types ?? []).includes('Files')) setIsDragOver(true);
      },
      handleDragLeave: (event: DragEvent) => {
        stop(event);
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setIsDragOver(false);
      },
      handleDragOver: (event: DragEvent) => {
        stop(event);
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      },
      handleDrop: (event: DragEvent) => {
        stop(event);
        depth.current = 0;
        setIsDragOver(false);
        if (canAttachFiles) addFiles(Array.from(event.dataTransfer?.files ?? []));
      },
    };
  }, [addFiles, canAttachFiles]);

  return { attachments, setAttachments, previewUrls, isDragOver, addFiles, removeFile, clearAll, dragHandlers };
}
