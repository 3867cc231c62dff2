// A read-only browser of the server's channels and of what each role allows.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Plural, Trans } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { fetchRoles, PERMISSION_NAMES, roleState, sortRoles } from '../../core/permissions/index.ts';
import type { Category, Channel, Role } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { ChannelKindIcon } from '../../conversations/channel/ChannelHeader.tsx';
import { textField } from '../../shell/ui/index.ts';
import { grantedGroups, groupChannels, isDefaultGuideRole, listedRoles, roleMemberCount } from './browse.ts';
import './guide.css';

export interface ChannelsAndRolesProps {
  serverId: string;
  serverName: string;
  onClose: () => void;
  onOpenChannel: (channelId: string) => void;
}

const GROUP_TITLES: Record<string, () => string> = {
  general: () => t`General`,
  membership: () => t`Membership`,
  text: () => t`Text channels`,
  voice: () => t`Voice channels`,
  features: () => t`Threads, tasks and events`,
  advanced: () => t`Advanced`,
};

const NO_NAME_COLOR = '#99aab5';

export function ChannelsAndRoles({ serverId, serverName, onClose, onOpenChannel }: ChannelsAndRolesProps) {
  const { serverChannels, serverCategories } = useSnapshot(serverStoreState);
  const { rolesByServerId, isLoading } = useSnapshot(roleState);
  const [tab, setTab] = useState<'channels' | 'roles'>('channels');
  const [query, setQuery] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);

  useEffect(() => {
    void fetchRoles(serverId).catch(() => {});
  }, [serverId]);

  const channels = (serverChannels[serverId] ?? []) as readonly Channel[];
  const categories = (serverCategories[serverId] ?? []) as readonly Category[];
  const groups = groupChannels(channels, categories, tab === 'channels' ? query : '');
  const channelCount = groupChannels(channels, categories, '').reduce((sum, group) => sum + group.channels.length, 0);
  const allRoles = sortRoles((rolesByServerId[serverId] ?? []) as readonly Role[]);
  const roleCount = listedRoles(allRoles, '').length;
  const roles = listedRoles(allRoles, tab === 'roles' ? query : '');
  const selected = roles.find((role) => role.id === selectedId) ?? roles[0] ?? null;
  const trimmed = query.trim();

  const channelList =
    groups.length === 0 ? (
      <p className="sg-browse__none">{trimmed ? t`No channel matches “${trimmed}”.` : t`There are no channels you can see in ${serverName || t`this server`} yet.`}</p>
    ) : (
      groups.map((group) => (
        <section key={group.category?.id ?? 'none'} className="sg-browse__group">
          <h3>{group.category ? group.category.name : t`Uncategorized`}</h3>
          <ul>
            {group.channels.map((channel) => (
              <li key={channel.id}>
                <button type="button" className="sg-browse__channel" onClick={() => onOpenChannel(channel.id)} data-testid="browse-channel">
                  <ChannelKindIcon type={String(channel.type)} />
                  <span className="sg-browse__name">{channel.name}</span>
                  {(channel.topic || channel.description) && <span className="sg-browse__topic">{String(channel.topic || channel.description)}</span>}
                </button>
              </li>
            ))}
          </ul>
        </section>
      ))
    );

  let roleDetail = null;
  if (selected) {
    const isDefault = isDefaultGuideRole(selected);
    const granted = grantedGroups(selected);
    const members = roleMemberCount(selected);
    roleDetail = (
      <div className="sg-browse__role-detail" data-testid="browse-role-detail">
        <h3>
          <span className="sg-browse__dot" style={{ background: selected.color || NO_NAME_COLOR }} />
          {selected.name}
          {isDefault && (
            <span className="sg-browse__badge">
              <Trans>Default</Trans>
            </span>
          )}
        </h3>
        {members !== null && (
          <p>
            <Plural value={members} one="# member" other="# members" />
          </p>
        )}
        <p>{isDefault ? t`The baseline. Everyone in the server has this, and every other role adds to it.` : t`What this role allows, on top of the default role.`}</p>
        {granted.length === 0 ? (
          <p>
            <Trans>Grants nothing on its own — whoever has it can do exactly what the default role allows.</Trans>
          </p>
        ) : (
          granted.map((group) => (
            <section key={group.id}>
              <h4>{GROUP_TITLES[group.id]?.() ?? group.id}</h4>
              <ul>
                {group.keys.map((key) => (
                  <li key={key}>{PERMISSION_NAMES[key] ?? key}</li>
                ))}
              </ul>
            </section>
          ))
        )}
      </div>
    );
  }

  const roleList =
    roles.length === 0 ? (
      <p className="sg-browse__none">
        {isLoading && allRoles.length === 0 ? t`Loading roles…` : trimmed ? t`No role matches “${trimmed}”.` : t`This server has no roles yet.`}
      </p>
    ) : (
      <div className="sg-browse__roles">
        <ul>
          {roles.map((role) => {
            const members = roleMemberCount(role);
            return (
              <li key={role.id}>
                <button
                  type="button"
                  className="sg-browse__role"
                  aria-pressed={selected?.id === role.id}
                  onClick={() => setSelectedId(role.id)}
                  data-testid="browse-role"
                >
                  <span className="sg-browse__dot" style={{ background: role.color || NO_NAME_COLOR }} />
                  <span className="sg-browse__name">{role.name}</span>
                  {members !== null && <span className="sg-browse__count">{members}</span>}
                </button>
              </li>
            );
          })}
        </ul>
        {roleDetail}
      </div>
    );

  return (
    <section className="sg-browse" aria-label={t`Channels & Roles`} data-testid="channels-and-roles">
      <header className="sg-guide__bar">
        <h1>
          <Trans>Channels & Roles</Trans>
        </h1>
        <button type="button" className="sg-close" onClick={onClose} aria-label={t`Close`}>
          <X size={18} aria-hidden />
        </button>
      </header>
      <div className="sg-browse__tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'channels'} onClick={() => setTab('channels')}>
          <Trans>Browse channels</Trans> <span className="sg-browse__count">{channelCount}</span>
        </button>
        <button type="button" role="tab" aria-selected={tab === 'roles'} onClick={() => setTab('roles')}>
          <Trans>Roles</Trans> <span className="sg-browse__count">{roleCount}</span>
        </button>
      </div>
      <div className="sg-browse__search">
        <input
          className={textField}
          type="search"
          value={query}
          aria-label={tab === 'channels' ? t`Search channels` : t`Search roles`}
          placeholder={tab === 'channels' ? t`Search channels` : t`Search roles`}
          onChange={(event) => setQuery(event.target.value)}
        />
        {query && (
          <button type="button" className="sg-close" onClick={() => setQuery('')} aria-label={t`Clear search`}>
            <X size={14} aria-hidden />
          </button>
        )}
      </div>
      <div className="sg-browse__body">{tab === 'channels' ? channelList : roleList}</div>
    </section>
  );
}
