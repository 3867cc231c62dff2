// The shared style class sets of the interface: every view composes these
// instead of restyling buttons, fields, menus and chips of its own. The rules
// live in classes.css and are built from the theme's colour variables.
import './classes.css';

export const ui = {
  buttonPrimary: 'vl-btn vl-btn--primary',
  buttonSecondary: 'vl-btn vl-btn--secondary',
  buttonSubtle: 'vl-btn vl-btn--subtle',
  buttonDanger: 'vl-btn vl-btn--danger',
  iconButton: 'vl-icon-btn',
  input: 'vl-input',
  inputError: 'vl-input vl-input--error',
  textArea: 'vl-input vl-textarea',
  textAreaError: 'vl-input vl-textarea vl-input--error',
  fieldLabel: 'vl-label',
  hint: 'vl-hint',
  counterOverLimit: 'vl-hint vl-hint--over',
  menu: 'vl-menu',
  menuItem: 'vl-menu__item',
  menuItemDanger: 'vl-menu__item vl-menu__item--danger',
  chip: 'vl-chip',
  badgeUnread: 'vl-badge vl-badge--unread',
  badgeNeutral: 'vl-badge vl-badge--neutral',
  /** The inline banner style and its tones. */
  banner: 'vl-banner',
  bannerTone: {
    error: 'vl-banner--error',
    success: 'vl-banner--success',
    warning: 'vl-banner--warning',
    info: 'vl-banner--info',
  },
} as const;

export type BannerTone = keyof typeof ui.bannerTone;
