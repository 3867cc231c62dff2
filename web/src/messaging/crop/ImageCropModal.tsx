// The crop dialog every picture upload goes through (avatar, profile banner, server icon and
// banner): pan and zoom over the image, then Apply cuts the framed region at the image's own pixel
// scale and hands it back as a JPEG. One cut runs at a time; while it runs the dialog stays put.
import { useEffect, useRef, useState } from 'react';
import Cropper, { type Area, type Point } from 'react-easy-crop';
import { Trans, useLingui } from '@lingui/react/macro';
import { Loader2, ZoomIn, ZoomOut } from 'lucide-react';
import { logger } from '../../core/logger.ts';
import { buttonPrimary, buttonSecondary, Modal, showErrorToast } from '../../shell/ui/index.ts';
import { cropToJpeg } from './cropImage.ts';
import './crop.css';

const log = logger('ImageCrop');

export interface ImageCropModalProps {
  isOpen: boolean;
  onClose: () => void;
  imageSrc: string | null | undefined;
  onCropComplete: (blob: Blob) => void;
  aspect?: number;
  cropShape?: 'round' | 'rect';
}

const MIN_ZOOM = 1;
const MAX_ZOOM = 3;

export function ImageCropModal({ isOpen, onClose, imageSrc, onCropComplete, aspect = 1, cropShape = 'round' }: ImageCropModalProps) {
  const { t } = useLingui();
  const [crop, setCrop] = useState<Point>({ x: 0, y: 0 });
  const [zoom, setZoom] = useState(1);
  const [area, setArea] = useState<Area | null>(null);
  const [busy, setBusy] = useState(false);
  // Read synchronously: a second press lands before React re-renders with `busy`.
  const running = useRef(false);

  // Opening, or a new image while open, starts over.
  const openKey = isOpen ? (imageSrc ?? '') : null;
  const [shownKey, setShownKey] = useState(openKey);
  if (shownKey !== openKey) {
    setShownKey(openKey);
    if (openKey !== null) {
      setCrop({ x: 0, y: 0 });
      setZoom(1);
      setArea(null);
      setBusy(false);
    }
  }
  useEffect(() => {
    running.current = false;
  }, [openKey]);

  if (!imageSrc) return null;

  const apply = async () => {
    if (!area || running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const blob = await cropToJpeg(imageSrc, area);
      onCropComplete(blob);
      onClose();
    } catch (error) {
      log.error('Cropping failed:', error);
      showErrorToast(t`Couldn't crop that image`);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="lg"
      dismissable={!busy}
      bodyClassName="crop-body"
      title={cropShape === 'round' ? <Trans>Crop avatar</Trans> : <Trans>Crop banner</Trans>}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={busy}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={() => void apply()} disabled={busy || !area}>
            {busy ? <Loader2 className="crop-spinner" size={16} aria-hidden /> : null}
            <Trans>Apply</Trans>
          </button>
        </>
      }
    >
      <div className="crop-area" data-testid="crop-area">
        <Cropper
          image={imageSrc}
          crop={crop}
          zoom={zoom}
          minZoom={MIN_ZOOM}
          maxZoom={MAX_ZOOM}
          aspect={aspect}
          cropShape={cropShape}
          showGrid={false}
          onCropChange={setCrop}
          onZoomChange={setZoom}
          onCropComplete={(_percent, pixels) => setArea(pixels)}
        />
      </div>
      <div className="crop-zoom">
        <ZoomOut size={16} aria-hidden />
        <input
          type="range"
          aria-label={t`Zoom`}
          min={MIN_ZOOM}
          max={MAX_ZOOM}
          step={0.01}
          value={zoom}
          onChange={(event) => setZoom(Number(event.target.value))}
        />
        <ZoomIn size={16} aria-hidden />
      </div>
    </Modal>
  );
}
