// The "Customization" tab: the backgrounds of the server view's three panels
// (channel list, chat, member list), with a live preview painted by the same
// rules as the server view. Only the fields that changed are sent.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronDown, Minus, Plus } from 'lucide-react';
import {
  CUSTOMIZATION_DEFAULTS,
  DEFAULT_DIRECTION,
  differsFromDefaults,
  dirtyFields,
  fetchCustomization,
  formFromStored,
  MAX_STOPS,
  MIN_STOPS,
  panelImageStyle,
  panelStyle,
  parseGradient,
  updateCustomization,
  writeGradient,
  type CustomizationForm,
  type Gradient,
  type Panel,
} from '../../core/profiles/index.ts';
import { buttonDanger, buttonSecondary, confirmDialog, cx, fieldHint, fieldLabel, iconButton, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { UnsavedChangesBar } from './UnsavedChangesBar.tsx';

const DIRECTIONS: [string, string][] = [
  ['90deg', '→'],
  ['180deg', '↓'],
  ['135deg', '↘'],
  ['45deg', '↗'],
  ['270deg', '←'],
  ['0deg', '↑'],
  ['315deg', '↖'],
  ['225deg', '↙'],
];

interface Props {
  serverId: string;
  onDirtyChange: (dirty: boolean) => void;
  nudge: number;
}

export function CustomizationTab({ serverId, onDirtyChange, nudge }: Props) {
  const { t } = useLingui();
  const [form, setForm] = useState<CustomizationForm>(CUSTOMIZATION_DEFAULTS);
  const [saved, setSaved] = useState<CustomizationForm>(CUSTOMIZATION_DEFAULTS);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const loading = loadedFor !== serverId;

  useEffect(() => {
    let alive = true;
    void fetchCustomization(serverId).then((stored) => {
      if (!alive) return;
      if (stored === null) showErrorToast(t`Failed to load server customization`);
      const start = formFromStored(stored as Record<string, unknown> | null);
      setForm(start);
      setSaved(start);
      setLoadedFor(serverId);
    });
    return () => {
      alive = false;
    };
  }, [serverId, t]);

  const changes = dirtyFields(form, saved);
  const dirty = Object.keys(changes).length > 0;
  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange(false), [onDirtyChange]);

  const set = useCallback((field: string, value: string | number) => setForm((current) => ({ ...current, [field]: value })), []);

  const save = async () => {
    if (!dirty || saving) return;
    setSaving(true);
    try {
      const answer = await updateCustomization(serverId, changes);
      if (answer.success) {
        showSuccessToast(t`Customization saved successfully`);
        setSaved(form);
      } else showErrorToast(answer.error || t`Failed to save customization`);
    } catch {
      showErrorToast(t`An error occurred while saving`);
    } finally {
      setSaving(false);
    }
  };

  const restoreDefaults = async () => {
    const confirmed = await confirmDialog({
      title: t`Use the theme default?`,
      body: t`This clears the background colours, gradients and images you have set for the sidebar, chat and member list. Those panels go back to following each member's own theme. It cannot be undone.`,
      confirmLabel: t`Use theme default`,
      cancelLabel: t`Cancel`,
      destructive: true,
    });
    if (!confirmed) return;
    try {
      const answer = await updateCustomization(serverId, { ...CUSTOMIZATION_DEFAULTS });
      if (answer.success) {
        setForm(CUSTOMIZATION_DEFAULTS);
        setSaved(CUSTOMIZATION_DEFAULTS);
        showSuccessToast(t`Panels restored to the theme default`);
      } else showErrorToast(answer.error || t`Failed to restore defaults`);
    } catch {
      showErrorToast(t`An error occurred while restoring defaults`);
    }
  };

  if (loading) return <p className={fieldHint}>{t`Loading…`}</p>;

  return (
    <div className="ss-custom" data-testid="customization-tab">
      <section className="ss-section" aria-label={t`Live Preview`}>
        <h3>
          <Trans>Live Preview</Trans>
        </h3>
        <Preview form={form} />
      </section>
      <section className="ss-section">
        <h3>
          <Trans>Panels</Trans>
        </h3>
        <PanelSection form={form} set={set} panel="sidebar" title={t`Sidebar`} hint={t`The channel list on the left.`} />
        <PanelSection form={form} set={set} panel="chat" title={t`Chat Area`} hint={t`Behind the messages.`} />
        <PanelSection form={form} set={set} panel="memberlist" title={t`Member List`} hint={t`The members panel on the right.`} />
      </section>
      {differsFromDefaults(saved) ? (
        <section className="ss-section ss-custom__reset">
          <h3>
            <Trans>Use theme default</Trans>
          </h3>
          <p className={fieldHint}>
            <Trans>Clear the colours, gradients and images above so every member sees their own theme.</Trans>
          </p>
          <button type="button" className={buttonDanger} onClick={() => void restoreDefaults()}>
            <Trans>Use theme default</Trans>
          </button>
        </section>
      ) : null}
      {dirty ? <UnsavedChangesBar onReset={() => setForm(saved)} onSave={() => void save()} saving={saving} nudge={nudge} /> : null}
    </div>
  );
}

function Painted({ form, panel, className, children }: { form: CustomizationForm; panel: Panel; className: string; children: ReactNode }) {
  const image = panelImageStyle(form, panel);
  return (
    <div className={className} style={panelStyle(form, panel)} data-preview-panel={panel}>
      {image ? <div className="ss-preview__image" aria-hidden="true" style={image} /> : null}
      {children}
    </div>
  );
}

function Preview({ form }: { form: CustomizationForm }) {
  const { t } = useLingui();
  return (
    <div className="ss-preview" data-testid="customization-preview">
      <Painted form={form} panel="sidebar" className="ss-preview__panel ss-preview__side">
        <small>{t`Channel List`}</small>
        <span className="ss-preview__label">{t`Text Channels`}</span>
        <span className="ss-preview__line"># general</span>
        <span className="ss-preview__label">{t`Voice`}</span>
        <span className="ss-preview__line">🔊 lounge</span>
      </Painted>
      <Painted form={form} panel="chat" className="ss-preview__panel ss-preview__chat">
        <small>{t`Chat Area`}</small>
        <span className="ss-preview__bubble" />
        <span className="ss-preview__bubble ss-preview__bubble--short" />
        <span className="ss-preview__bubble" />
      </Painted>
      <Painted form={form} panel="memberlist" className="ss-preview__panel ss-preview__members">
        <small>{t`Member List`}</small>
        <span className="ss-preview__label">{t`Online — 3`}</span>
        <span className="ss-preview__line">● ● ●</span>
        <span className="ss-preview__label">{t`Offline — 2`}</span>
        <span className="ss-preview__line">○ ○</span>
      </Painted>
    </div>
  );
}

interface SectionProps {
  form: CustomizationForm;
  set: (field: string, value: string | number) => void;
  panel: Panel;
  title: string;
  hint: string;
}

function PanelSection({ form, set, panel, title, hint }: SectionProps) {
  const { t } = useLingui();
  const [open, setOpen] = useState(true);
  const color = String(form[`${panel}_bg_color`] ?? '');
  const gradientText = String(form[`${panel}_bg_gradient`] ?? '');
  const gradientMode = gradientText !== '';
  const gradient: Gradient = parseGradient(gradientText) ?? { direction: DEFAULT_DIRECTION, stops: [{ color: color || '#667eea' }, { color: '#764ba2' }] };
  const writeStops = (next: Gradient) => set(`${panel}_bg_gradient`, writeGradient(next));
  const opacity = Number(form[`${panel}_image_opacity`] ?? 1);
  const id = `ss-custom-${panel}`;

  return (
    <div className="ss-custom__panel" data-panel-section={panel}>
      <button type="button" className="ss-custom__toggle" aria-expanded={open} aria-controls={id} onClick={() => setOpen(!open)}>
        <ChevronDown size={16} aria-hidden style={{ transform: open ? undefined : 'rotate(-90deg)' }} />
        <span>
          <strong>{title}</strong> <span className={fieldHint}>{hint}</span>
        </span>
      </button>
      {open ? (
        <div id={id} className="ss-custom__body">
          <fieldset className="ss-custom__group">
            <legend className={fieldLabel}>{t`Background`}</legend>
            <div role="radiogroup" aria-label={t`Background type`} className="ss-custom__modes">
              <label>
                <input type="radio" name={`${id}-mode`} checked={!gradientMode} onChange={() => set(`${panel}_bg_gradient`, '')} /> {t`Solid Color`}
              </label>
              <label>
                <input
                  type="radio"
                  name={`${id}-mode`}
                  checked={gradientMode}
                  onChange={() => writeStops({ direction: '135deg', stops: [{ color: color || '#667eea' }, { color: '#764ba2' }] })}
                />{' '}
                {t`Gradient`}
              </label>
            </div>
            {!gradientMode ? (
              <div className="ss-custom__row">
                <input type="color" aria-label={t`Background Color`} value={/^#[0-9a-fA-F]{6}$/.test(color) ? color : '#000000'} onChange={(e) => set(`${panel}_bg_color`, e.target.value)} />
                <input className={textField} aria-label={t`Background Color`} placeholder="#2b2d31" value={color} onChange={(e) => set(`${panel}_bg_color`, e.target.value)} />
              </div>
            ) : (
              <>
                <div className={fieldLabel}>{t`Direction`}</div>
                <div className="ss-custom__dirs">
                  {DIRECTIONS.map(([value, arrow]) => (
                    <button
                      key={value}
                      type="button"
                      className={cx(buttonSecondary, gradient.direction === value && 'ss-custom__dir--on')}
                      aria-pressed={gradient.direction === value}
                      title={value}
                      onClick={() => writeStops({ ...gradient, direction: value })}
                    >
                      {arrow}
                    </button>
                  ))}
                </div>
                <div className={fieldLabel}>{t`Color Stops`}</div>
                {gradient.stops.map((stop, index) => {
                  const n = index + 1;
                  const change = (value: string) => writeStops({ ...gradient, stops: gradient.stops.map((s, i) => (i === index ? { ...s, color: value } : s)) });
                  return (
                    <div key={index} className="ss-custom__row">
                      <input type="color" aria-label={t`Color stop ${n}`} value={/^#[0-9a-fA-F]{6}$/.test(stop.color) ? stop.color : '#000000'} onChange={(e) => change(e.target.value)} />
                      <input className={textField} aria-label={t`Color stop ${n}`} value={stop.color} onChange={(e) => change(e.target.value)} />
                      {gradient.stops.length > MIN_STOPS ? (
                        <button
                          type="button"
                          className={iconButton}
                          aria-label={t`Remove color stop ${n}`}
                          onClick={() => writeStops({ ...gradient, stops: gradient.stops.filter((_, i) => i !== index) })}
                        >
                          <Minus size={14} aria-hidden />
                        </button>
                      ) : null}
                    </div>
                  );
                })}
                {gradient.stops.length < MAX_STOPS ? (
                  <button type="button" className={buttonSecondary} onClick={() => writeStops({ ...gradient, stops: [...gradient.stops, { color: '#ffffff' }] })}>
                    <Plus size={14} aria-hidden /> {t`Add`}
                  </button>
                ) : null}
              </>
            )}
          </fieldset>
          <label className={fieldLabel}>
            {t`Background Image URL`}
            <input
              className={textField}
              placeholder="https://example.com/background.png"
              value={String(form[`${panel}_image_url`] ?? '')}
              onChange={(e) => set(`${panel}_image_url`, e.target.value)}
            />
          </label>
          <label className={fieldLabel}>
            {t`Image Opacity`} <output>{opacity.toFixed(2)}</output>
            <input type="range" min={0} max={1} step={0.01} value={opacity} onChange={(e) => set(`${panel}_image_opacity`, Number(e.target.value))} />
          </label>
          <div className={cx(fieldHint, 'ss-custom__ends')}>
            <span>{t`0 (transparent)`}</span>
            <span>{t`1 (opaque)`}</span>
          </div>
        </div>
      ) : null}
    </div>
  );
}
