// Every piece of the kit on one page, for the end-to-end checks and for eyes.
import { useState } from 'react';
import { ROOT_TOKENS } from '../../styles/tokens.ts';
import { needsResolving } from '../../styles/color.ts';
import {
  Bubble,
  buttonDanger,
  buttonGhost,
  buttonPrimary,
  buttonSecondary,
  badgeCount,
  badgeUnread,
  chip,
  chipAccent,
  iconButton,
  textField,
} from './showcaseParts.ts';
import { Modal } from '../Modal.tsx';
import { Toggle } from '../Toggle.tsx';
import { ToastHost } from '../toast.tsx';
import { DialogHost } from '../DialogHost.tsx';
import { TooltipHost } from '../TooltipHost.tsx';
import { UserAvatar } from '../UserAvatar.tsx';
import { VerifiedBadge } from '../VerifiedBadge.tsx';
import { DropSlot, Pager, StatusBanner } from '../parts.tsx';
import { ServerIcon, ServerIconTile } from '../ServerIcon.tsx';
import { GLYPHS } from '../glyphs.tsx';
import { showSuccessToast } from '../toast.tsx';

/** Tokens whose colour the build computes: the page paints one swatch per token to read back. */
const MIXED = ROOT_TOKENS.filter(([, raw]) => needsResolving(raw)).map(([name]) => name);

export function KitShowcase() {
  const [open, setOpen] = useState(0);
  const [on, setOn] = useState(true);
  const [page, setPage] = useState(10);
  return (
    <div className="velmor app" style={{ overflow: 'auto' }}>
      <main className="main" style={{ padding: 24, gap: 16, overflow: 'auto' }} data-testid="kit">
        <section style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
          <button className={buttonPrimary} onClick={() => setOpen(1)} data-testid="open-modal">
            Primary
          </button>
          <button className={buttonSecondary}>Secondary</button>
          <button className={buttonGhost} data-tip="A ghost button" data-tip-pos="bottom">
            Ghost
          </button>
          <button className={buttonDanger} onClick={() => showSuccessToast('Saved')}>
            Danger
          </button>
          <button className={iconButton} aria-label="Bubble">
            <Bubble />
          </button>
          <Toggle checked={on} onChange={setOn} label="Example switch" />
          <span className={chip}>Chip</span>
          <span className={chipAccent}>New</span>
          <span className={badgeUnread}>3</span>
          <span className={badgeCount}>12</span>
        </section>
        <input className={textField} placeholder="Text field" />
        <div style={{ display: 'flex', gap: 8 }}>
          <span className="message-animate-in" data-testid="new-message">
            A new message
          </span>
          <span className="reaction-animate-in">👍 1</span>
        </div>
        <StatusBanner variant="warning" onDismiss={() => {}}>
          A warning that wraps when the window is narrow.
        </StatusBanner>
        <Pager current={page} total={20} go={setPage} />
        <DropSlot active rowHeight={32} />
        <section style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
          <UserAvatar user={{ id: 'u1', name: 'Ada', statusType: 'online', isOnline: true }} showStatus size="lg" />
          <UserAvatar user={{ id: 'u2', name: 'Bo', avatarUrl: '/no-such-picture.png' }} size="md" />
          <UserAvatar user={{ id: 'u3', name: 'Cy', statusType: 'dnd' }} showStatus size="xl" />
          <ServerIcon server={{ id: 's1', name: 'Night Owls' }} size="lg" />
          <ServerIconTile server={{ id: 's2', name: 'Pixel Club' }} size={46} />
          <VerifiedBadge verified />
        </section>
        <section style={{ display: 'flex', gap: 6, flexWrap: 'wrap' }} data-testid="glyphs">
          {Object.entries(GLYPHS).map(([name, Glyph]) => (
            <Glyph key={name} data-glyph={name} />
          ))}
        </section>
        <section style={{ display: 'flex', gap: 4, flexWrap: 'wrap' }}>
          {MIXED.map((name) => (
            <div key={name} data-swatch={name} title={name} style={{ width: 16, height: 16, background: `var(${name})` }} />
          ))}
        </section>
      </main>
      <Modal isOpen={open >= 1} onClose={() => setOpen(0)} title="First" footer={<button className={buttonPrimary} onClick={() => setOpen(2)}>Open another</button>}>
        <p>Lower modal</p>
      </Modal>
      <Modal isOpen={open >= 2} onClose={() => setOpen(1)} title="Second" size="sm">
        <p>Upper modal</p>
      </Modal>
      <ToastHost />
      <DialogHost />
      <TooltipHost />
    </div>
  );
}
