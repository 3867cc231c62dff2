// Renders the window's pending confirmation or text prompt (see
// dialogRequests.ts). Mounted once per window by the application root.
import { useState, useSyncExternalStore, type KeyboardEvent, type ReactNode } from 'react';
import { useLingui } from '@lingui/react/macro';
import { Modal } from './Modal.tsx';
import {
  answerDialog,
  currentDialog,
  subscribeDialogHost,
  type ConfirmOptions,
  type DialogRequest,
  type PromptOptions,
} from './dialogRequests.ts';
import { buttonDanger, buttonGhost, buttonPrimary, cx, fieldError, fieldErrorTint, fieldHint, fieldLabel, textField } from './controls.ts';
import './dialogs.css';

export function DialogHost() {
  const request = useSyncExternalStore(subscribeDialogHost, currentDialog, () => null);
  if (!request) return null;
  // Keyed by the request, so a new question starts with fresh text and no error.
  return request.kind === 'confirm' ? (
    <ConfirmDialog key={request.id} request={request} opts={request.opts} />
  ) : (
    <PromptDialog key={request.id} request={request} opts={request.opts} />
  );
}

/** The small modal both questions use: every way of closing it is a dismissal. */
function DialogFrame({ request, opts, confirm, children }: { request: DialogRequest; opts: ConfirmOptions | PromptOptions; confirm: ReactNode; children: ReactNode }) {
  const { t } = useLingui();
  const dismiss = () => answerDialog(request, null);
  return (
    <Modal
      isOpen
      onClose={dismiss}
      size="sm"
      title={opts.title}
      footer={
        <>
          <button type="button" className={buttonGhost} onClick={dismiss}>
            {opts.cancelLabel || t`Cancel`}
          </button>
          {confirm}
        </>
      }
    >
      {children}
    </Modal>
  );
}

function ConfirmDialog({ request, opts }: { request: DialogRequest; opts: ConfirmOptions }) {
  const { t } = useLingui();
  return (
    <DialogFrame
      request={request}
      opts={opts}
      confirm={
        <button
          type="button"
          data-autofocus=""
          className={opts.destructive ? buttonDanger : buttonPrimary}
          onClick={() => answerDialog(request, true)}
        >
          {opts.confirmLabel || t`Confirm`}
        </button>
      }
    >
      {typeof opts.body === 'string' ? <p className="k-dialog-text">{opts.body}</p> : opts.body}
    </DialogFrame>
  );
}

function PromptDialog({ request, opts }: { request: DialogRequest; opts: PromptOptions }) {
  const { t } = useLingui();
  const [text, setText] = useState(opts.initialValue ?? '');
  const [error, setError] = useState<string | null>(null);
  const max = opts.maxLength;
  const over = max !== undefined && text.length > max;

  const submit = () => {
    if (over) return;
    const value = text.trim();
    if (!value && !opts.allowEmpty) {
      setError(t`This can't be empty.`);
      return;
    }
    const refusal = opts.validate?.(value);
    if (refusal) {
      setError(refusal);
      return;
    }
    answerDialog(request, value);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    submit();
  };

  return (
    <DialogFrame
      request={request}
      opts={opts}
      confirm={
        <button type="button" className={buttonPrimary} disabled={over} onClick={submit}>
          {opts.confirmLabel || t`Save`}
        </button>
      }
    >
      <label className="k-prompt">
        <span className={fieldLabel}>{opts.label}</span>
        <input
          type="text"
          data-autofocus=""
          className={cx(textField, (error || over) && fieldErrorTint)}
          value={text}
          placeholder={opts.placeholder}
          aria-invalid={error || over ? true : undefined}
          onChange={(event) => {
            setText(event.target.value);
            setError(null);
          }}
          onFocus={(event) => event.currentTarget.select()}
          onKeyDown={onKeyDown}
        />
      </label>
      <div className="k-prompt-foot">
        {error ? (
          <span className={fieldError} role="alert">
            {error}
          </span>
        ) : (
          <span className={fieldHint}>{opts.hint}</span>
        )}
        {max !== undefined ? (
          <span className={cx('k-prompt-count', over && 'k-over')} data-testid="prompt-counter">
            {text.length}/{max}
          </span>
        ) : null}
      </div>
    </DialogFrame>
  );
}
