// Forum views: the forum channel with its post list, post view, new-post form
// and category manager, and the threads panel of text channels.
export { ForumChannelView, ThreadRow, type ForumChannelViewProps } from './ForumChannelView.tsx';
export { ThreadPostView, type ThreadPostViewProps } from './ThreadPostView.tsx';
export { ThreadComposer, type ThreadComposerProps } from './ThreadComposer.tsx';
export { ThreadCategoryManagerModal, type ThreadCategoryManagerModalProps } from './ThreadCategoryManagerModal.tsx';
export { ThreadsSidePanel, type ThreadsSidePanelProps } from './ThreadsSidePanel.tsx';
export { MenuButton, type MenuButtonItem, type MenuButtonProps } from './MenuButton.tsx';
export { useThreadPermissions, type ThreadPermissions } from './forumParts.tsx';
