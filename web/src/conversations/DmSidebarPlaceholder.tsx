// Stand-in for the direct-message sidebar until the conversations feature
// brings it (search, home links, the conversation list). The real sidebar
// replaces this file.
import { NavLink } from 'react-router';
import { Trans } from '@lingui/react/macro';
import './dmSidebarPlaceholder.css';

export function DmSidebar() {
  return (
    <div className="dm-standin">
      <NavLink to="/dashboard" className="dm-standin__link">
        <Trans>Home</Trans>
      </NavLink>
      <NavLink to="/servers/discover" className="dm-standin__link">
        <Trans>Discover servers</Trans>
      </NavLink>
      <p className="dm-standin__note">
        <Trans>Your conversations will be listed here.</Trans>
      </p>
    </div>
  );
}
