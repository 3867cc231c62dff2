// What the channel list's dialogs and menus do: create a channel, create, edit
// and delete a category, delete a channel after asking, and open the editors.
import { t } from '@lingui/core/macro';
import { logger } from '../../core/logger.ts';
import type { Category, Channel } from '../../core/records/index.ts';
import { createCategory, createChannel, deleteCategory, deleteChannel, editCategory } from '../../core/servers/index.ts';
import { openModal, type ModalEntryProps } from '../../shell/overlays/modalStack.tsx';
import { confirmDialog, showErrorToast } from '../../shell/ui/index.ts';
import { CategoryFormModal, type CategoryFormValues } from './CategoryFormModal.tsx';
import { CreateChannelModal, type NewChannelForm } from './CreateChannelModal.tsx';
import { ChannelWebhooksModal } from './ChannelWebhooksModal.tsx';
import { EditChannelModal } from './EditChannelModal.tsx';
import './manage.css';

const log = logger('ChannelManagement');

function CreateChannelEntry({ isOpen, onClose, serverId }: ModalEntryProps & { serverId: string }) {
  const add = async (form: NewChannelForm) => {
    const name = form.name.trim();
    if (!name) return;
    const result = await createChannel({
      name,
      description: form.description || '',
      type: form.type || 'text',
      serverId,
      isNsfw: form.isNsfw,
      termsText: form.termsText,
      termsRequired: form.termsRequired,
    });
    if (!result.success) {
      showErrorToast(result.error || t`Couldn't create that channel.`);
      return;
    }
    onClose();
  };
  return <CreateChannelModal isOpen={isOpen} onClose={onClose} onAddChannel={(form) => void add(form)} />;
}

export function openCreateChannel(serverId: string): void {
  openModal(CreateChannelEntry, { serverId });
}

function CategoryEntry({ isOpen, onClose, serverId, category }: ModalEntryProps & { serverId: string; category: Category | null }) {
  const submit = (values: CategoryFormValues) => {
    onClose();
    if (!category) {
      void createCategory(serverId, values)
        .then((result) => {
          if (!result.success) showErrorToast(t`Failed to create category: ${result.error || t`Unknown error`}`);
        })
        .catch((error: unknown) => showErrorToast(t`Error creating category: ${String(error)}`));
      return;
    }
    void editCategory(serverId, category.id, values);
  };
  return <CategoryFormModal isOpen={isOpen} onClose={onClose} onSubmit={submit} category={category} title={category ? t`Edit Category` : t`Create Category`} />;
}

export function openCategoryForm(serverId: string, category: Category | null = null): string {
  return openModal(CategoryEntry, { serverId, category });
}

export async function confirmDeleteCategory(serverId: string, category: Category): Promise<void> {
  const name = category.name;
  const confirmed = await confirmDialog({
    title: t`Delete Category`,
    body: t`Are you sure you want to delete the "${name}" category? All channels in this category will be moved to uncategorized.`,
    confirmLabel: t`Delete`,
    cancelLabel: t`Keep it`,
    destructive: true,
  });
  if (!confirmed) return;
  const result = await deleteCategory(serverId, category.id);
  if (!result.success) log.error('Category deletion failed:', result.error);
}

export async function confirmDeleteChannel(channel: Channel, onDeleted: (channel: Channel) => void): Promise<void> {
  const channelName = channel.name || t`this channel`;
  const confirmed = await confirmDialog({
    title: t`Delete Channel`,
    body: t`Are you sure you want to delete "#${channelName}"? This cannot be undone.`,
    confirmLabel: t`Delete`,
    cancelLabel: t`Keep it`,
    destructive: true,
  });
  if (!confirmed) return;
  const result = await deleteChannel(channel.id);
  if (!result.success) {
    showErrorToast(result.error || t`Failed to delete channel`);
    return;
  }
  onDeleted(channel);
}

function EditChannelEntry({ isOpen, onClose, channelId }: ModalEntryProps & { channelId: string }) {
  return <EditChannelModal isOpen={isOpen} onClose={onClose} channelId={channelId} />;
}

export function openEditChannel(channel: Channel): void {
  openModal(EditChannelEntry, { channelId: channel.id });
}

function WebhooksEntry({ isOpen, onClose, serverId, channel }: ModalEntryProps & { serverId: string; channel: Channel }) {
  return <ChannelWebhooksModal isOpen={isOpen} onClose={onClose} serverId={serverId} channelId={channel.id} channelName={channel.name} />;
}

export function openChannelWebhooks(serverId: string, channel: Channel): void {
  openModal(WebhooksEntry, { serverId, channel });
}
