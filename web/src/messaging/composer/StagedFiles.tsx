// The files waiting in the composer: a tile per file with its preview or a
// file icon, and while they upload a header with "Cancel" and each file's
// progress, processing or failure.
import { useEffect, useMemo } from 'react';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { FileText, Plus, X } from 'lucide-react';

export type UploadPhase = 'uploading' | 'processing' | 'done' | 'error';

export interface FileProgress {
  loaded: number;
  total: number;
  phase: UploadPhase;
}

/** A name longer than 17 characters shows its first 9, "…" and its last 7. */
export function shortFileName(name: string): string {
  const chars = Array.from(name);
  return chars.length > 17 ? `${chars.slice(0, 9).join('')}…${chars.slice(-7).join('')}` : name;
}

export function StagedFiles({
  files,
  progress,
  onRemove,
  onAddMore,
  onCancel,
}: {
  files: readonly File[];
  progress: readonly FileProgress[] | null;
  onRemove: (index: number) => void;
  onAddMore: () => void;
  onCancel: () => void;
}) {
  const { t } = useLingui();
  const previews = useMemo(
    () => files.map((file) => (/^(image|video)\//.test(file.type) ? URL.createObjectURL(file) : null)),
    [files],
  );
  useEffect(() => () => previews.forEach((url) => url && URL.revokeObjectURL(url)), [previews]);
  if (files.length === 0) return null;
  const uploading = progress !== null;
  const count = files.length;
  return (
    <div className="composer-files" data-testid="composer-files">
      {uploading && (
        <div className="composer-files__head">
          <span className="composer-spinner" aria-hidden="true" />
          <span>
            <Plural value={count} one="Uploading # file" other="Uploading # files" />
          </span>
          <button type="button" className="k-btn k-btn-ghost composer-files__cancel" data-tip={t`Cancel upload`} onClick={onCancel}>
            <Trans>Cancel</Trans>
          </button>
        </div>
      )}
      <ul className="composer-files__list">
        {files.map((file, index) => {
          const state = progress?.[index];
          const preview = previews[index];
          const percent = state && state.total > 0 ? Math.round((state.loaded / state.total) * 100) : 0;
          const name = file.name;
          return (
            <li key={`${file.name}-${file.size}-${file.lastModified}-${index}`} className="composer-file">
              <div className="composer-file__thumb">
                {preview && file.type.startsWith('image/') ? (
                  <img src={preview} alt="" />
                ) : preview ? (
                  <video src={preview} muted />
                ) : (
                  <FileText size={28} aria-hidden="true" />
                )}
              </div>
              <span className="composer-file__name" title={file.name}>
                {shortFileName(file.name)}
              </span>
              <span className="composer-file__state">
                {state?.phase === 'error' ? (
                  <span className="composer-file__error">
                    <Trans>Upload failed</Trans>
                  </span>
                ) : state?.phase === 'processing' ? (
                  <Trans>Processing</Trans>
                ) : state && state.phase === 'uploading' ? (
                  <span className="composer-file__bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
                    <span style={{ width: `${percent}%` }} />
                  </span>
                ) : (
                  t`${Math.max(1, Math.round(file.size / 1024))} KB`
                )}
              </span>
              {!uploading && (
                <button type="button" className="k-icon-btn composer-file__remove" aria-label={t`Remove ${name}`} onClick={() => onRemove(index)}>
                  <X size={14} />
                </button>
              )}
            </li>
          );
        })}
        {!uploading && (
          <li>
            <button type="button" className="composer-file composer-file--add" onClick={onAddMore}>
              <Plus size={22} aria-hidden="true" />
              <span>
                <Trans>Add More</Trans>
              </span>
            </button>
          </li>
        )}
      </ul>
    </div>
  );
}
