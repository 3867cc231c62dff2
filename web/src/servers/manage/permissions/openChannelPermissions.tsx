// Opens the permission editor of a channel or a category over the page.
import type { Category, Channel } from '../../../core/records/index.ts';
import { openModal, type ModalEntryProps } from '../../../shell/overlays/modalStack.tsx';
import { ChannelPermissionsModal } from './ChannelPermissionsModal.tsx';
import './permissions.css';

function Entry(props: ModalEntryProps & { serverId: string; channel?: Channel; category?: Category }) {
  return <ChannelPermissionsModal {...props} />;
}

export function openChannelPermissions(target: { serverId: string; channel?: Channel; category?: Category }): void {
  openModal(Entry, target);
}
