export { ServerProfileDialog, ServerProfileModal, type ServerProfileDialogProps } from './ServerProfileDialog.tsx';
