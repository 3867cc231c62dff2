// A Lottie (JSON) sticker as the client shows it: no animation player ships
// with it, so never animated and never as an image, but a file symbol and the
// sticker's name, as the upload form shows the file. The picker, the message
// row and the server's sticker settings all use this one.
import { FileJson } from 'lucide-react';
import { cx } from '../shell/ui/index.ts';
import './expressions.css';

export function LottieStickerPlaceholder({ name, size = 28, className }: { name: string; size?: number; className?: string }) {
  return (
    <span className={cx('xp-lottie', className)} title={name} data-lottie-sticker="">
      <FileJson size={size} aria-hidden />
      <small>{name}</small>
    </span>
  );
}
