// The style popover of one region: its text size, its background (default,
// one of five presets or a custom colour) and a reset of the region.
import { useEffect, useRef } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { RotateCcw } from 'lucide-react';
import { BACKGROUND_PRESETS, regionConfig, TEXT_SIZES, useEditLayoutStore, type RegionId } from '../layout/panelLayoutStore.ts';
import { buttonGhost, cx, useFocusReturn } from '../ui/index.ts';
import { popoverPlacement, type Box } from './editorModel.ts';

const CUSTOM_DEFAULT = '#1a1d23';
const CUSTOM_COLOUR = /^#[0-9a-fA-F]{6}$/;

export function RegionStylePopover({ region, button, onClose }: { region: RegionId; button: Box; onClose: () => void }) {
  const { i18n, t } = useLingui();
  const panel = useRef<HTMLDivElement>(null);
  useFocusReturn();
  const style = useEditLayoutStore((state) => state.styles[region]);
  const setStyle = useEditLayoutStore((state) => state.setStyle);
  const resetRegion = useEditLayoutStore((state) => state.resetRegion);
  const name = i18n._(regionConfig(region).label);
  const zoom = style?.zoom ?? 1;
  const background = style?.background;
  const custom = background && CUSTOM_COLOUR.test(background) ? background : undefined;
  const place = popoverPlacement(button, { width: window.innerWidth, height: window.innerHeight });

  // A press outside closes it (Escape is handled by the editor, which asks the popover first).
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (!panel.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [onClose]);

  return (
    <div ref={panel} className="region-style" role="dialog" aria-label={t`Style ${name}`} style={{ left: place.left, top: place.top }}>
      <div className="region-style__title">{name}</div>
      <div className="region-style__label">
        <Trans>Text size</Trans>
      </div>
      <div className="region-style__sizes" role="radiogroup" aria-label={t`Text size`}>
        {TEXT_SIZES.map((size) => (
          <button
            key={size}
            type="button"
            role="radio"
            aria-checked={zoom === size}
            className={cx('region-style__size', zoom === size && 'region-style__size--on')}
            onClick={() => setStyle(region, { zoom: size })}
          >
            {Math.round(size * 100)}%
          </button>
        ))}
      </div>
      <div className="region-style__label">
        <Trans>Background</Trans>
      </div>
      <div className="region-style__swatches" role="radiogroup" aria-label={t`Background`}>
        <button
          type="button"
          role="radio"
          aria-checked={!background}
          className={cx('region-style__default', !background && 'region-style__swatch--on')}
          onClick={() => setStyle(region, { background: undefined })}
        >
          <Trans>Default</Trans>
        </button>
        {BACKGROUND_PRESETS.map((preset) => {
          const presetName = i18n._(preset.label);
          return (
            <button
              key={preset.key}
              type="button"
              role="radio"
              aria-checked={background === preset.key}
              aria-label={presetName}
              title={presetName}
              className={cx('region-style__swatch', background === preset.key && 'region-style__swatch--on')}
              style={{ background: preset.color }}
              onClick={() => setStyle(region, { background: preset.key })}
            />
          );
        })}
        <label className={cx('region-style__swatch region-style__custom', custom && 'region-style__swatch--on')} title={t`Custom colour`}>
          <input
            type="color"
            role="radio"
            aria-checked={!!custom}
            aria-label={t`Custom colour`}
            value={custom ?? CUSTOM_DEFAULT}
            onChange={(event) => setStyle(region, { background: event.target.value })}
          />
        </label>
      </div>
      <button
        type="button"
        className={cx(buttonGhost, 'region-style__reset')}
        onClick={() => {
          resetRegion(region);
          onClose();
        }}
      >
        <RotateCcw size={14} aria-hidden="true" />
        <Trans>Reset this part</Trans>
      </button>
    </div>
  );
}
