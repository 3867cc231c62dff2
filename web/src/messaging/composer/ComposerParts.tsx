// Smaller parts of the composer: the attach menu, the voice-recording bar,
// the states that replace the box (timed out, e-mail not verified) and the
// place of the expression picker.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { BookOpen, Check, Gamepad2, Mic, Pause, Play, Send, Trash2, Upload } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { formatTimeoutRemaining } from './surroundings.ts';
import { WAVE_BARS } from './voiceMessage.ts';
import { requestVerificationMail } from '../../core/auth/index.ts';

export interface AttachMenuProps {
  onClose: () => void;
  onUpload: () => void;
  onRecord?: () => void;
  onGuide?: () => void;
  playInviteName?: string | null;
  onPlayInvite?: () => void;
  /** Shown when not editing and not narrow. */
  silent?: { on: boolean; toggle: () => void } | null;
}

export function AttachMenu({ onClose, onUpload, onRecord, onGuide, playInviteName, onPlayInvite, silent }: AttachMenuProps) {
  const { t } = useLingui();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    ref.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  const item = (label: string, icon: ReactNode, run: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="k-menu-item composer-attach__item"
      onClick={() => {
        onClose();
        run();
      }}
    >
      {icon}
      <span>{label}</span>
    </button>
  );
  return (
    <div ref={ref} role="menu" aria-label={t`Add`} className="k-menu composer-attach" data-testid="attach-menu">
      {item(t`Upload a File`, <Upload size={16} />, onUpload)}
      {onRecord && item(t`Record a Voice Message`, <Mic size={16} />, onRecord)}
      {playInviteName && onPlayInvite && item(t`Invite to play ${playInviteName}`, <Gamepad2 size={16} />, onPlayInvite)}
      {onGuide && item(t`Formatting guide`, <BookOpen size={16} />, onGuide)}
      {silent && (
        <button type="button" role="menuitemcheckbox" aria-checked={silent.on} className="k-menu-item composer-attach__item" onClick={silent.toggle}>
          <span className="composer-attach__check">{silent.on && <Check size={14} />}</span>
          <span>{silent.on ? t`Send with notifications` : t`Send silently`}</span>
        </button>
      )}
    </div>
  );
}

function clock(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function VoiceRecorderBar({
  paused,
  elapsed,
  bars,
  onDiscard,
  onPause,
  onResume,
  onSend,
}: {
  paused: boolean;
  elapsed: number;
  bars: readonly number[];
  onDiscard: () => void;
  onPause: () => void;
  onResume: () => void;
  onSend: () => void;
}) {
  const { t } = useLingui();
  return (
    <div className="composer-voice" data-testid="voice-recorder">
      <button type="button" className="k-icon-btn" aria-label={t`Discard recording`} data-tip={t`Discard recording`} onClick={onDiscard}>
        <Trash2 size={18} />
      </button>
      <div className="composer-voice__wave" aria-hidden="true">
        {bars.slice(0, WAVE_BARS).map((level, index) => (
          <span key={index} style={{ height: Math.max(4, level * 36) }} />
        ))}
      </div>
      <span className="composer-voice__time">{clock(elapsed)}</span>
      {paused ? (
        <button type="button" className="k-icon-btn" aria-label={t`Resume recording`} data-tip={t`Resume recording`} onClick={onResume}>
          <Play size={18} />
        </button>
      ) : (
        <button type="button" className="k-icon-btn" aria-label={t`Pause recording`} data-tip={t`Pause recording`} onClick={onPause}>
          <Pause size={18} />
        </button>
      )}
      <button type="button" className="composer-send" aria-label={t`Send voice message`} data-tip={t`Send voice message`} onClick={onSend}>
        <Send size={18} />
      </button>
    </div>
  );
}

export function TimedOutNotice({ remainingSeconds }: { remainingSeconds: number }) {
  const remaining = formatTimeoutRemaining(remainingSeconds);
  return (
    <div className="composer-blocked" role="status" data-testid="composer-timed-out">
      <Trans>
        You're timed out. You can chat again in <strong>{remaining}</strong>.
      </Trans>
    </div>
  );
}

const RESEND_COOLDOWN_S = 60;

export function VerifyEmailNotice() {
  const { t } = useLingui();
  const { user } = useSnapshot(authState);
  const [sending, setSending] = useState(false);
  const [resendCooldown, setCooldown] = useState(0);
  useEffect(() => {
    if (resendCooldown <= 0) return;
    const timer = setTimeout(() => setCooldown((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [resendCooldown]);
  const send = async () => {
    setSending(true);
    try {
      await requestVerificationMail(user?.email ?? '', { signedIn: true });
      showSuccessToast(t`Verification email sent. Check your inbox.`);
      setCooldown(RESEND_COOLDOWN_S);
    } catch {
      showErrorToast(t`Couldn't send verification email. Try again in a moment.`);
    } finally {
      setSending(false);
    }
  };
  return (
    <div className="composer-blocked" role="status" data-testid="composer-verify-email">
      <span>
        <Trans>Verify your email to start chatting.</Trans>
      </span>
      <button type="button" className="k-btn k-btn-secondary" disabled={sending || resendCooldown > 0} onClick={() => void send()}>
        {sending ? <Trans>Sending…</Trans> : resendCooldown > 0 ? <Trans>Sent — resend in {resendCooldown}s</Trans> : <Trans>Send link</Trans>}
      </button>
    </div>
  );
}

