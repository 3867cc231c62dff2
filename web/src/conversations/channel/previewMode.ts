// Whether a server is shown in preview: asked for with `ispreview=true`, or a
// public server the user is not a member of. A member asking for the preview
// sees it "forced" and may switch back to the full chat.
import { useLocation } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';

export interface PreviewMode {
  isPreview: boolean;
  isMember: boolean;
  isForcedPreview: boolean;
}

export function previewMode(search: string, signedIn: boolean, isMember: boolean, serverType: string | null | undefined): PreviewMode {
  const asked = new URLSearchParams(search).get('ispreview') === 'true';
  const member = signedIn && isMember;
  return { isPreview: asked || (!member && (serverType ?? 'private') === 'public'), isMember: member, isForcedPreview: asked && member };
}

export function useServerPreviewMode(serverId: string | null | undefined): PreviewMode {
  const { search } = useLocation();
  const signedIn = !!useSnapshot(authState).user?.id;
  const { servers, currentServer } = useSnapshot(serverStoreState);
  const known = servers.find((server) => server.id === serverId);
  const type = known?.type ?? (currentServer?.id === serverId ? currentServer?.type : undefined);
  return previewMode(search, signedIn, !!known, type);
}
