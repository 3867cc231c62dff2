// The bar of three tabs that takes the place of the side navigation on
// phone-sized windows: conversations, friends and settings, with the counts of
// unread direct messages and waiting friend requests.
import { Link, useLocation } from 'react-router';
import { t } from '@lingui/core/macro';
import { useLingui } from '@lingui/react/macro';
import { MessageCircle, Settings, Users } from 'lucide-react';
import type { ComponentType } from 'react';
import './mobileBottomNav.css';

export interface MobileBottomNavProps {
  dmUnread: number;
  pendingRequests: number;
}

export type BottomTabId = 'chats' | 'friends' | 'settings';

/** Which tab the location makes current, if any. */
export function activeBottomTab(pathname: string, search: string): BottomTabId | null {
  if (pathname === '/settings' || pathname.startsWith('/settings/')) return 'settings';
  if (pathname !== '/dashboard') return null;
  const view = new URLSearchParams(search).get('view');
  if (view === null) return 'chats';
  return view === 'friends' ? 'friends' : null;
}

/** A badge's text: the count, "9+" above 9, nothing at 0 or below. */
export function bottomBadgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 9 ? '9+' : String(count);
}

interface Tab {
  id: BottomTabId;
  to: string;
  label: string;
  Icon: ComponentType<{ size?: number; 'aria-hidden'?: boolean }>;
  count: number;
  countLabel: string;
}

export function MobileBottomNav({ dmUnread, pendingRequests }: MobileBottomNavProps) {
  const { t: tr } = useLingui();
  const { pathname, search } = useLocation();
  const active = activeBottomTab(pathname, search);
  const tabs: Tab[] = [
    { id: 'chats', to: '/dashboard', label: tr`Chats`, Icon: MessageCircle, count: dmUnread, countLabel: t`${dmUnread} unread` },
    {
      id: 'friends',
      to: '/dashboard?view=friends',
      label: tr`Friends`,
      Icon: Users,
      count: pendingRequests,
      countLabel: t`${pendingRequests} friend requests`,
    },
    { id: 'settings', to: '/settings', label: tr`Settings`, Icon: Settings, count: 0, countLabel: '' },
  ];
  return (
    <nav className="bottom-nav" aria-label={tr`Main`} data-testid="bottom-nav">
      {tabs.map(({ id, to, label, Icon, count, countLabel }) => {
        const badge = bottomBadgeText(count);
        const current = active === id;
        return (
          <Link key={id} to={to} className={current ? 'bottom-nav__tab bottom-nav__tab--active' : 'bottom-nav__tab'} aria-current={current ? 'page' : undefined}>
            <span className="bottom-nav__icon">
              <Icon size={22} aria-hidden />
              {badge ? (
                <span className="bottom-nav__badge" aria-label={countLabel} data-testid={`bottom-nav-badge-${id}`}>
                  {badge}
                </span>
              ) : null}
            </span>
            <span className="bottom-nav__label">{label}</span>
          </Link>
        );
      })}
    </nav>
  );
}
