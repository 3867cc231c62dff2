// Attachments of a message: the renderer by kind (image with its blurhash placeholder and fitted
// box, video, audio player, file card, sending placeholder), the mosaic of several media with its
// spoilers and remove buttons, and the full-screen image viewer with its one-per-page host state.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { decode } from 'blurhash';
import { Archive, Code, Download, ExternalLink, File, FileSpreadsheet, FileText, Image as ImageIcon, Loader2, Music, Pause, Play, Video, X } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { proxy, useSnapshot } from 'valtio';
import { cx, iconButton } from '../../shell/ui/index.ts';
import { safeHttpUrl } from '../embeds/embedRules.ts';
import {
  attachmentKind,
  captionName,
  extensionOf,
  fileSizeText,
  fitImage,
  fitVideo,
  isMosaicMedia,
  isSpoiler,
  loadedPicture,
  mosaicPlan,
  nameOf,
  normaliseAttachment,
  placeholderShape,
  rememberPicture,
  typeOf,
  urlOf,
  withFormatHint,
  type AttachmentLike,
} from './attachmentRules.ts';
import './attachments.css';

/** An address that may be loaded as media: http(s), or a path of the app's own origin. */
function mediaUrl(url: string | null): string | null {
  if (!url) return null;
  if (url.startsWith('/') && !url.startsWith('//')) return url;
  return safeHttpUrl(url);
}

// --- images -----------------------------------------------------------------------------------

function Blurhash({ hash }: { hash: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    try {
      const pixels = decode(hash, 32, 32);
      const image = context.createImageData(32, 32);
      image.data.set(pixels);
      context.putImageData(image, 0, 0);
    } catch {
      /* not a blurhash: the plate colour stays */
    }
  }, [hash]);
  return <canvas ref={canvas} className="att-blurhash" width={32} height={32} aria-hidden="true" />;
}

interface ImageProps {
  attachment: AttachmentLike;
  url: string;
  onOpen?: (url: string) => void;
  /** Inside a mosaic tile: fill the cell, no crop hint. */
  fill?: boolean;
}

export function AttachmentImage({ attachment, url, onOpen, fill = false }: ImageProps) {
  const { t: tr } = useLingui();
  const cached = loadedPicture(url);
  const [natural, setNatural] = useState(cached ?? null);
  const [loaded, setLoaded] = useState(Boolean(cached));
  const [failed, setFailed] = useState(false);
  const fit = fitImage(attachment.width ?? natural?.width, attachment.height ?? natural?.height);
  const style = fill ? undefined : { width: fit.width, height: fit.height };
  const alt = attachment.filename || attachment.name || tr`Image`;
  return (
    <div className={cx('att-image', fill && 'att-fill', fit.crop && !fill && 'att-crop')} style={style} data-testid="attachment-image">
      {!loaded && !failed ? attachment.blurhash ? <Blurhash hash={attachment.blurhash} /> : <Loader2 className="att-spin" size={20} aria-hidden="true" /> : null}
      {failed ? (
        <div className="att-failed">
          <ImageIcon size={24} aria-hidden="true" />
          <span>
            <Trans>Image failed to load</Trans>
          </span>
        </div>
      ) : (
        <img
          src={withFormatHint(url)}
          alt={alt}
          loading="lazy"
          decoding="async"
          className={cx(loaded && 'att-loaded')}
          onLoad={(event) => {
            const image = event.currentTarget;
            rememberPicture(url, image.naturalWidth, image.naturalHeight);
            if (!attachment.width) setNatural({ width: image.naturalWidth, height: image.naturalHeight });
            setLoaded(true);
          }}
          onError={() => setFailed(true)}
          onClick={() => onOpen?.(url)}
        />
      )}
      {fit.crop && !fill && !failed ? (
        <span className="att-crop-hint">
          <Trans>Click to see the full image</Trans>
        </span>
      ) : null}
    </div>
  );
}

// --- video and audio --------------------------------------------------------------------------

export function AttachmentVideo({ attachment, url, fill = false }: { attachment: AttachmentLike; url: string; fill?: boolean }) {
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const fit = fitVideo(attachment.width ?? size?.width, attachment.height ?? size?.height);
  return (
    <div className={cx('att-video', fill && 'att-fill')} style={fill ? undefined : { width: fit.width, height: fit.height }} data-testid="attachment-video">
      {!ready && !failed ? <Loader2 className="att-spin" size={20} aria-hidden="true" /> : null}
      {failed ? (
        <div className="att-failed">
          <Video size={24} aria-hidden="true" />
          <span>
            <Trans>Video failed to load</Trans>
          </span>
        </div>
      ) : (
        <video
          src={url}
          controls
          preload="metadata"
          onLoadedMetadata={(event) => setSize({ width: event.currentTarget.videoWidth, height: event.currentTarget.videoHeight })}
          onCanPlay={() => setReady(true)}
          onError={() => setFailed(true)}
        >
          <Trans>Your browser does not support the video tag.</Trans>
        </video>
      )}
    </div>
  );
}

const clock = (seconds: number) => {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
};

export function AudioPlayer({ url, name, time, link }: { url: string; name: ReactNode; time?: string | null; link?: string | null }) {
  const { t: tr } = useLingui();
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  useEffect(() => {
    const element = new Audio();
    element.preload = 'metadata';
    element.src = url;
    audio.current = element;
    const onTime = () => setPosition(element.currentTime);
    const onMeta = () => setDuration(element.duration);
    const onEnd = () => {
      setPlaying(false);
      element.currentTime = 0;
      setPosition(0);
    };
    element.addEventListener('timeupdate', onTime);
    element.addEventListener('loadedmetadata', onMeta);
    element.addEventListener('ended', onEnd);
    return () => {
      element.pause();
      element.removeEventListener('timeupdate', onTime);
      element.removeEventListener('loadedmetadata', onMeta);
      element.removeEventListener('ended', onEnd);
      element.removeAttribute('src');
      element.load();
      audio.current = null;
    };
  }, [url]);
  const toggle = () => {
    const element = audio.current;
    if (!element) return;
    if (playing) {
      element.pause();
      setPlaying(false);
    } else {
      void element.play().then(
        () => setPlaying(true),
        () => setPlaying(false),
      );
    }
  };
  const share = duration > 0 ? Math.min(1, position / duration) : 0;
  const stamp = time ? new Date(time) : null;
  return (
    <div className="att-audio" data-testid="attachment-audio">
      <button type="button" className="att-audio-play" aria-label={playing ? tr`Pause` : tr`Play`} onClick={toggle}>
        {playing ? <Pause size={16} aria-hidden="true" /> : <Play size={16} aria-hidden="true" />}
      </button>
      <div className="att-audio-main">
        <div className="att-audio-name">
          <Music size={14} aria-hidden="true" />{' '}
          {link ? (
            <a href={link} target="_blank" rel="noopener noreferrer">
              {name}
            </a>
          ) : (
            name
          )}
        </div>
        <div
          className="att-audio-bar"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(share * 100)}
          onClick={(event) => {
            const element = audio.current;
            if (!element || !duration) return;
            const box = event.currentTarget.getBoundingClientRect();
            element.currentTime = ((event.clientX - box.left) / box.width) * duration;
          }}
        >
          <span style={{ width: `${share * 100}%` }} />
        </div>
        <div className="att-audio-times">
          <span>
            {clock(position)} / {clock(duration)}
          </span>
          {stamp && !Number.isNaN(stamp.getTime()) ? <span>{`${String(stamp.getHours()).padStart(2, '0')}:${String(stamp.getMinutes()).padStart(2, '0')}`}</span> : null}
        </div>
      </div>
    </div>
  );
}

// --- files ------------------------------------------------------------------------------------

function FileGlyph({ attachment }: { attachment: AttachmentLike }) {
  const type = typeOf(attachment);
  const ext = extensionOf(nameOf(attachment));
  const size = 28;
  if (type.startsWith('image/')) return <ImageIcon size={size} aria-hidden="true" />;
  if (type.startsWith('video/')) return <Video size={size} aria-hidden="true" />;
  if (type.startsWith('audio/')) return <Music size={size} aria-hidden="true" />;
  if (type.includes('pdf') || ext === 'pdf') return <FileText size={size} aria-hidden="true" />;
  if (type.includes('spreadsheet') || type.includes('excel') || ['xls', 'xlsx', 'csv'].includes(ext)) return <FileSpreadsheet size={size} aria-hidden="true" />;
  if (type.includes('document') || type.includes('word') || ['doc', 'docx', 'rtf', 'txt'].includes(ext)) return <FileText size={size} aria-hidden="true" />;
  if (type.includes('zip') || type.includes('compressed') || ['zip', 'rar', '7z', 'tar', 'gz'].includes(ext)) return <Archive size={size} aria-hidden="true" />;
  if (type.includes('javascript') || type.includes('json') || type.includes('code') || ['js', 'html', 'css', 'java', 'py', 'cpp', 'json', 'xml'].includes(ext)) return <Code size={size} aria-hidden="true" />;
  return <File size={size} aria-hidden="true" />;
}

/**
 * Saves a file under its own name. Browsers ignore the download attribute across origins, so the
 * file is fetched and saved from a blob; when that fails the address opens as it is.
 */
export async function downloadFile(url: string, name: string): Promise<void> {
  try {
    const answer = await fetch(url, { credentials: 'omit' });
    if (!answer.ok) throw new Error(String(answer.status));
    const blob = await answer.blob();
    const local = URL.createObjectURL(blob);
    const anchor = document.createElement('a');
    anchor.href = local;
    anchor.download = name;
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(local), 10_000);
  } catch {
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}

export function FileCard({ attachment, url }: { attachment: AttachmentLike; url: string }) {
  const name = nameOf(attachment);
  const ext = extensionOf(name).toUpperCase();
  return (
    <div className="att-file" data-testid="attachment-file">
      <FileGlyph attachment={attachment} />
      <div className="att-file-text">
        <span className="att-file-name" title={name}>
          {name}
        </span>
        <span className="att-file-meta">{[fileSizeText(attachment.size ?? attachment.fileSize), ext].filter(Boolean).join(' · ')}</span>
      </div>
      <a className={iconButton} href={url} target="_blank" rel="noopener noreferrer" aria-label={t`Open in new tab`} title={t`Open in new tab`}>
        <ExternalLink size={16} aria-hidden="true" />
      </a>
      <a
        className={iconButton}
        href={url}
        download={name}
        aria-label={t`Download`}
        title={t`Download`}
        onClick={(event) => {
          event.preventDefault();
          void downloadFile(url, name);
        }}
      >
        <Download size={16} aria-hidden="true" />
      </a>
    </div>
  );
}

// --- one attachment ---------------------------------------------------------------------------

function Placeholder({ name }: { name: string }) {
  const { t: tr } = useLingui();
  const shape = placeholderShape(name);
  return <div className={cx('att-placeholder', `att-placeholder-${shape}`)} role="status" aria-label={tr`Loading attachment`} />;
}

export interface MessageAttachmentProps {
  attachment: unknown;
  setSelectedImage: (url: string) => void;
  /** Inside a mosaic tile. */
  fill?: boolean;
}

/** One attachment by its kind; nothing without an address (placeholders excepted). */
export function MessageAttachment({ attachment: raw, setSelectedImage, fill = false }: MessageAttachmentProps) {
  const attachment = normaliseAttachment(raw);
  if (attachment.isPlaceholder) return <Placeholder name={nameOf(attachment)} />;
  const url = mediaUrl(urlOf(attachment));
  if (!url) return null;
  switch (attachmentKind(attachment)) {
    case 'image':
      return <AttachmentImage attachment={attachment} url={url} onOpen={setSelectedImage} fill={fill} />;
    case 'video':
      return <AttachmentVideo attachment={attachment} url={url} fill={fill} />;
    case 'audio':
      return <AudioPlayer url={url} name={nameOf(attachment)} time={attachment._messageTimestamp} />;
    default:
      return <FileCard attachment={attachment} url={url} />;
  }
}

// --- mosaic -----------------------------------------------------------------------------------

function SpoilerCover({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState(false);
  if (shown) return <>{children}</>;
  return (
    <div className="att-spoiler" data-testid="spoiler">
      <div className="att-spoiler-blur" aria-hidden="true">
        {children}
      </div>
      <button type="button" className="att-spoiler-button" onClick={() => setShown(true)}>
        <Trans>Spoiler</Trans>
      </button>
    </div>
  );
}

function RemoveButton({ onRemove }: { onRemove: () => void }) {
  const { t: tr } = useLingui();
  return (
    <button type="button" className={cx(iconButton, 'att-remove')} aria-label={tr`Remove this attachment`} title={tr`Remove attachment`} onClick={onRemove}>
      <X size={14} aria-hidden="true" />
    </button>
  );
}

export interface AttachmentMosaicProps {
  attachments: readonly unknown[];
  renderAttachment: (attachment: unknown, options: { fill: boolean }) => ReactNode;
  onRemoveAttachment?: (attachment: unknown) => void;
}

function Single({ attachment, children, onRemove, figure }: { attachment: AttachmentLike; children: ReactNode; onRemove?: () => void; figure: boolean }) {
  const body = isSpoiler(attachment) ? <SpoilerCover>{children}</SpoilerCover> : children;
  const caption = figure ? (
    <figcaption className="att-caption">
      {captionName(attachment)}
      {' · '}
      {attachment.width && attachment.height ? `${attachment.width} × ${attachment.height}` : fileSizeText(attachment.size ?? attachment.fileSize)}
    </figcaption>
  ) : null;
  return (
    <div className="att-single" data-testid="attachment">
      {figure ? (
        <figure className="att-figure">
          {body}
          {caption}
        </figure>
      ) : (
        body
      )}
      {onRemove ? <RemoveButton onRemove={onRemove} /> : null}
    </div>
  );
}

/** A row's height: its own cap, else a share of the mosaic's cap, else square-ish tiles. */
function rowHeight(row: { columns: number; maxHeight?: number }, plan: { maxHeight?: number; rows: unknown[] }): number {
  if (row.maxHeight) return row.columns === 1 ? row.maxHeight : Math.min(row.maxHeight, 220);
  if (plan.maxHeight) return Math.floor(plan.maxHeight / plan.rows.length);
  return Math.floor(440 / row.columns);
}

/** Media in a grid by count, then the other files as cards. */
export function AttachmentMosaic({ attachments, renderAttachment, onRemoveAttachment }: AttachmentMosaicProps) {
  if (attachments.length === 0) return null;
  const items = attachments.map((raw) => ({ raw, attachment: normaliseAttachment(raw) }));
  const media = items.filter((item) => isMosaicMedia(item.attachment));
  const others = items.filter((item) => !isMosaicMedia(item.attachment));
  const remove = (raw: unknown) => (onRemoveAttachment ? () => onRemoveAttachment(raw) : undefined);
  if (media.length <= 1) {
    return (
      <div className="att-list">
        {items.map(({ raw, attachment }, index) => (
          <Single
            key={urlOf(attachment) ?? index}
            attachment={attachment}
            onRemove={remove(raw)}
            figure={media.length === 1 && media[0]!.raw === raw && attachmentKind(attachment) === 'image' && !attachment.isPlaceholder}
          >
            {renderAttachment(raw, { fill: false })}
          </Single>
        ))}
      </div>
    );
  }
  const plan = mosaicPlan(media.length);
  const tile = (index: number, extraClass?: string) => {
    const { raw, attachment } = media[index]!;
    const last = index === plan.shown - 1 && plan.hidden > 0;
    const content = renderAttachment(raw, { fill: true });
    return (
      <div key={urlOf(attachment) ?? index} className={cx('att-tile', extraClass)} data-testid="mosaic-tile">
        {isSpoiler(attachment) ? <SpoilerCover>{content}</SpoilerCover> : content}
        {last ? <span className="att-more">+{plan.hidden}</span> : null}
        {onRemoveAttachment ? <RemoveButton onRemove={() => onRemoveAttachment(raw)} /> : null}
      </div>
    );
  };
  return (
    <div className="att-list">
      <div className="att-mosaic" data-testid="attachment-mosaic">
        {plan.leftFeature ? (
          <div className="att-mosaic-three" style={{ height: plan.maxHeight }}>
            {tile(0, 'att-tile-feature')}
            <div className="att-mosaic-stack">
              {tile(1)}
              {tile(2)}
            </div>
          </div>
        ) : (
          plan.rows.map((row, rowIndex) => (
            <div key={rowIndex} className="att-mosaic-row" style={{ gridTemplateColumns: `repeat(${row.columns}, 1fr)`, height: rowHeight(row, plan) }}>
              {row.tiles.map((index) => tile(index))}
            </div>
          ))
        )}
      </div>
      {others.map(({ raw, attachment }, index) => (
        <Single key={urlOf(attachment) ?? `file-${index}`} attachment={attachment} onRemove={remove(raw)} figure={false}>
          {renderAttachment(raw, { fill: false })}
        </Single>
      ))}
    </div>
  );
}

// --- viewer -----------------------------------------------------------------------------------

export function ImageLightbox({ selectedImage, onClose }: { selectedImage: string | null; onClose: () => void }) {
  const { t: tr } = useLingui();
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!selectedImage) return;
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [selectedImage, onClose]);
  if (!selectedImage) return null;
  return (
    <div className="att-lightbox" role="dialog" aria-modal="true" aria-label={tr`Image viewer`} onClick={onClose}>
      <button ref={closeButton} type="button" className={cx(iconButton, 'att-lightbox-close')} aria-label={tr`Close image`} onClick={onClose}>
        <X size={20} aria-hidden="true" />
      </button>
      <img src={selectedImage} alt={tr`Full size`} onClick={(event) => event.stopPropagation()} />
    </div>
  );
}

/** The viewer of the message panes: one per page, opened by any image. */
export const imageViewerState = proxy({ selectedImage: null as string | null });

export const openImageViewer = (url: string) => {
  imageViewerState.selectedImage = url;
};

export function ImageViewerHost() {
  const { selectedImage } = useSnapshot(imageViewerState);
  return (
    <ImageLightbox
      selectedImage={selectedImage}
      onClose={() => {
        imageViewerState.selectedImage = null;
      }}
    />
  );
}
