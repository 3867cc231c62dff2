// The menu of a call participant: their volume and local mute, the moderator's server mute and
// deafen, their profile, and (in developer mode) their id.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { checkAnyPermission, PERMISSIONS } from '../core/permissions/index.ts';
import { copyToClipboard, useDeveloperMode, UserAvatar } from '../shell/ui/index.ts';
import { getParticipantVolume, getUserVoiceState, livekitState, serverDeafenUser, serverMuteUser, setParticipantVolume } from '../voice/index.ts';

export interface MenuTarget {
  identity: string;
  name: string | null;
  x: number;
  y: number;
}

const EDGE = 8;

export function VoiceParticipantMenu({ target, isSelf, serverId, channelId, onClose }: { target: MenuTarget; isSelf: boolean; serverId: string | null; channelId: string | null; onClose: () => void }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const developer = useDeveloperMode();
  useSnapshot(livekitState);
  const menu = useRef<HTMLDivElement | null>(null);
  const [position, setPosition] = useState({ left: target.x, top: target.y });
  const volume = getParticipantVolume(target.identity);
  const name = target.name || t`Unknown`;
  const record = getUserVoiceState(target.identity) as { serverMute?: boolean; serverDeaf?: boolean } | null;
  const mayMute = !isSelf && !!serverId && checkAnyPermission(serverId, [PERMISSIONS.MUTE_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId);
  const mayDeafen = !isSelf && !!serverId && checkAnyPermission(serverId, [PERMISSIONS.DEAFEN_MEMBERS, PERMISSIONS.MANAGE_CHANNELS], channelId);

  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (!box) return;
    setPosition({
      left: Math.max(EDGE, Math.min(target.x, window.innerWidth - box.width - EDGE)),
      top: Math.max(EDGE, Math.min(target.y, window.innerHeight - box.height - EDGE)),
    });
  }, [target.x, target.y]);
  useEffect(() => {
    const away = (event: PointerEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', away, true);
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    return () => document.removeEventListener('pointerdown', away, true);
  }, [onClose]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') return onClose();
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    items[(at + (event.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length]?.focus();
  };
  const act = (run: () => void) => () => {
    run();
    onClose();
  };

  return (
    <div ref={menu} className="call-menu" role="menu" aria-label={t`Participant actions for ${name}`} style={position} onKeyDown={onKeyDown} data-testid="participant-menu">
      <div className="call-menu__head">
        <UserAvatar user={{ id: target.identity, name }} userId={target.identity} size="sm" />
        <span>{name}</span>
      </div>
      {!isSelf ? (
        <>
          <label className="call-menu__volume">
            <span>
              <Trans>User Volume</Trans> {volume}%
            </span>
            <input type="range" min={0} max={100} value={volume} aria-label={t`Volume for ${name}`} onChange={(event) => setParticipantVolume(target.identity, Number(event.target.value))} />
          </label>
          <button type="button" role="menuitem" className="call-menu__item" onClick={act(() => setParticipantVolume(target.identity, volume === 0 ? 100 : 0))}>
            {volume === 0 ? t`Unmute Locally` : t`Mute Locally`}
          </button>
        </>
      ) : null}
      {mayMute && serverId && channelId ? (
        <button type="button" role="menuitem" className="call-menu__item" onClick={act(() => serverMuteUser(target.identity, serverId, channelId))}>
          {record?.serverMute ? t`Server Unmute` : t`Server Mute`}
        </button>
      ) : null}
      {mayDeafen && serverId && channelId ? (
        <button type="button" role="menuitem" className="call-menu__item" onClick={act(() => serverDeafenUser(target.identity, serverId, channelId))}>
          {record?.serverDeaf ? t`Server Undeafen` : t`Server Deafen`}
        </button>
      ) : null}
      <button type="button" role="menuitem" className="call-menu__item" onClick={act(() => navigate(`/profile/${target.identity}`))}>
        <Trans>View Profile</Trans>
      </button>
      {developer ? (
        <button
          type="button"
          role="menuitem"
          className="call-menu__item"
          onClick={act(() => void copyToClipboard(target.identity, t`User ID copied`))}
        >
          <Trans>Copy User ID</Trans>
        </button>
      ) : null}
    </div>
  );
}
