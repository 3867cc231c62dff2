// Page, tab and card styles by name (see parts.css), and the panel card.
import './parts.css';

export const dxUi = {
  pageTitle: 'dx-page-title',
  sectionTitle: 'dx-section-title',
  segmentedTrack: 'dx-seg-track',
  segmentInactive: 'dx-seg',
  segmentActive: 'dx-seg dx-seg-active',
  cardTile: 'dx-card-tile',
  cardRow: 'dx-card-row',
  cardRowHover: 'dx-card-row-hover',
  cardTitle: 'dx-card-title',
  cardSubtitle: 'dx-card-subtitle',
  eyebrow: 'dx-eyebrow',
  countLabel: 'dx-count',
  headerButton: 'dx-header-btn',
  floatHighlight: 'dx-float-hi',
  floatHighlightHover: 'dx-float-hi-hover',
  inputOnPlate: 'dx-input-on-plate',
} as const;

export const panelCard = 'k-panel-card';
