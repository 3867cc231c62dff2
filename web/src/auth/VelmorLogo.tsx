// The product's logotype: the word in the current text colour, the "o" in the accent colour.
import { useLingui } from '@lingui/react/macro';

const VIEW_WIDTH = 652;
const VIEW_HEIGHT = 150;

const WORD = [
  'M0 -150H30L56 -42L82 -150H112L72 0H40Z',
  'M122 -150H208V-124H151V-88H200V-62H151V-26H208V0H122Z',
  'M218 -150H247V-27H298V0H218Z',
  'M308 0V-150H338L370 -80L402 -150H432V0H404V-92L378 -36H362L336 -92V0Z',
  'M562 0V-150H610C640 -150 652 -130 652 -104C652 -82 640 -68 622 -62L652 0H620L594 -58H590V0ZM590 -124V-84H608C620 -84 624 -94 624 -104C624 -114 620 -124 608 -124Z',
];
const MARK = 'M442 -75A55 75 0 1 0 552 -75A55 75 0 1 0 442 -75ZM470 -75A27 47 0 1 1 524 -75A27 47 0 1 1 470 -75Z';

export interface VelmorLogoProps {
  height?: number;
  className?: string;
  /** Hidden from assistive technology (when the text beside it already names the product). */
  decorative?: boolean;
}

export function VelmorLogo({ height = 24, className, decorative = false }: VelmorLogoProps) {
  const { t } = useLingui();
  const width = Math.round((height * VIEW_WIDTH) / VIEW_HEIGHT);
  const label = decorative ? { 'aria-hidden': true } : { role: 'img', 'aria-label': t`Velmor` };
  return (
    <svg className={className} width={width} height={height} viewBox={`0 -${VIEW_HEIGHT} ${VIEW_WIDTH} ${VIEW_HEIGHT}`} {...label}>
      {WORD.map((d) => (
        <path key={d} d={d} fill="currentColor" fillRule="evenodd" />
      ))}
      <path className="au-logo-mark" d={MARK} fillRule="evenodd" />
    </svg>
  );
}
