// Files picked, pasted or dropped into the message box: refused without the
// attach right, by type, and above the 10 MiB ceiling; the rest are staged.
import { t } from '@lingui/core/macro';
import { MAX_UPLOAD_BYTES, splitByExtension } from '../upload/index.ts';

export interface IntakeNotice {
  title: string;
  text: string;
}

export interface IntakeOutcome {
  accepted: File[];
  notices: IntakeNotice[];
}

export function permissionNotice(): IntakeNotice {
  return { title: t`Permission Denied`, text: t`You don't have permission to attach files in this channel.` };
}

export function takeFiles(files: readonly File[], canAttach: boolean): IntakeOutcome {
  if (!canAttach) return { accepted: [], notices: [permissionNotice()] };
  const notices: IntakeNotice[] = [];
  const { valid, rejected } = splitByExtension(files);
  if (rejected.length > 0) {
    const rejectedNames = rejected.map((file) => file.name).join(', ');
    notices.push({
      title: t`Unsupported File Type`,
      text:
        rejected.length === 1
          ? t`The following file is not supported: ${rejectedNames}`
          : t`The following files are not supported: ${rejectedNames}`,
    });
  }
  const oversizedCount = valid.filter((file) => file.size > MAX_UPLOAD_BYTES).length;
  if (oversizedCount > 0) {
    notices.push({
      title: t`File Too Large`,
      text: oversizedCount === 1 ? t`${oversizedCount} file exceeds the 10MB limit.` : t`${oversizedCount} files exceed the 10MB limit.`,
    });
  }
  return { accepted: valid.filter((file) => file.size <= MAX_UPLOAD_BYTES), notices };
}

/** Same name, size and last change: the same file dropped twice. */
export function sameFile(a: File, b: File): boolean {
  return a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
}

/** The files of a clipboard paste (items of kind file only). */
export function filesOfClipboard(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file') continue;
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return files;
}
