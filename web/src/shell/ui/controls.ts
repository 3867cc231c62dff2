// The shared control styles by name. Views compose these class names (and the
// tokens behind them) instead of styling buttons, fields and menus themselves.
import type { CSSProperties } from 'react';
import './controls.css';

export const buttonBase = 'k-btn';
export const buttonPrimary = 'k-btn k-btn-primary';
export const buttonSecondary = 'k-btn k-btn-secondary';
export const buttonGhost = 'k-btn k-btn-ghost';
export const buttonDanger = 'k-btn k-btn-danger';
/** Applied by every Modal panel: secondary buttons stand out on the floating plate. */
export const modalButtonOverride = 'k-modal-buttons';
export const iconButton = 'k-icon-btn';
export const toolbarButton = 'k-toolbar-btn';
export const pillButton = 'k-pill';
export const pillButtonAccent = 'k-pill k-pill-accent';
export const textField = 'k-field';
export const textArea = 'k-field k-textarea';
export const fieldErrorTint = 'k-field-error';
export const fieldLabel = 'k-field-label';
export const fieldHint = 'k-field-hint';
export const fieldError = 'k-field-errtext';
export const menuPanel = 'k-menu';
export const menuItem = 'k-menu-item';
export const menuItemDanger = 'k-menu-item k-menu-item-danger';
export const chip = 'k-chip';
export const chipAccent = 'k-chip k-chip-accent';
export const badgeUnread = 'k-badge';
export const badgeCount = 'k-badge k-badge-count';
export const jumpBar = 'jump';
export const displayFont: CSSProperties = { fontFamily: 'var(--font-display)', fontWeight: 600 };

/** Joins class names, skipping empty ones. */
export function cx(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}
