// The invite dialog other views open to share a server's link.
export { InviteCodeModal, type InviteCodeModalProps } from './InviteCodeModal.tsx';
