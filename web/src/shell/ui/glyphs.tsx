// The shell's own filled glyphs, drawn on a 24 × 24 grid in the current text
// colour, 20 × 20 px unless the caller sets a size. Each passes every svg
// attribute on (size, class, accessibility attributes).
import type { SVGProps } from 'react';

export type GlyphProps = SVGProps<SVGSVGElement> & { size?: number | string };

function glyph(name: string, d: string) {
  function Glyph({ size = 20, ...rest }: GlyphProps) {
    const labelled = rest['aria-label'] !== undefined || rest['aria-labelledby'] !== undefined;
    return (
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="currentColor"
        aria-hidden={labelled ? undefined : true}
        focusable="false"
        {...rest}
      >
        <path fillRule="evenodd" clipRule="evenodd" d={d} />
      </svg>
    );
  }
  Glyph.displayName = name;
  return Glyph;
}

export const HashGlyph = glyph(
  'HashGlyph',
  'M9.6 3h2l-.8 5h4l.8-5h2l-.8 5H20v2h-3.5l-.6 4H19v2h-3.4l-.8 5h-2l.8-5h-4l-.8 5h-2l.8-5H4v-2h3.9l.6-4H5V8h3.8zm.9 7-.6 4h4l.6-4z',
);
export const SpeakerGlyph = glyph(
  'SpeakerGlyph',
  'M11 4.5v15a1 1 0 0 1-1.7.7L5.6 16H3a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1h2.6l3.7-4.2A1 1 0 0 1 11 4.5zm3.3 3.3a5.5 5.5 0 0 1 0 8.4l-1.3-1.5a3.5 3.5 0 0 0 0-5.4zm2.6-3a9.5 9.5 0 0 1 0 14.4l-1.3-1.5a7.5 7.5 0 0 0 0-11.4z',
);
export const MegaphoneGlyph = glyph(
  'MegaphoneGlyph',
  'M20 3.5v15a1 1 0 0 1-1.4.9L12.8 17H9.6l.9 3.4a1 1 0 0 1-1 1.3H8a1 1 0 0 1-1-.8L5.9 17H5a3 3 0 0 1-3-3V9a3 3 0 0 1 3-3h7.8l5.8-3.4A1 1 0 0 1 20 3.5zM22 9.5h1v4h-1z',
);
export const FrameGlyph = glyph('FrameGlyph', 'M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zm1 3v10h14V7z');
export const CalendarGlyph = glyph(
  'CalendarGlyph',
  'M7 2h2v2h6V2h2v2h2a2 2 0 0 1 2 2v13a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2zM5 9v10h14V9zm2 2h3v3H7z',
);
export const BookGlyph = glyph(
  'BookGlyph',
  'M2 5a1 1 0 0 1 1-1h5a4 4 0 0 1 3 1.4V20a3 3 0 0 0-3-1.5H3a1 1 0 0 1-1-1zm11 .4A4 4 0 0 1 16 4h5a1 1 0 0 1 1 1v12.5a1 1 0 0 1-1 1h-5a3 3 0 0 0-3 1.5z',
);
export const FolderGlyph = glyph('FolderGlyph', 'M3 5a2 2 0 0 1 2-2h4.6l2 2.5H19a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z');
export const ChevronDownGlyph = glyph('ChevronDownGlyph', 'M5.3 8.3a1 1 0 0 1 1.4 0L12 13.6l5.3-5.3a1 1 0 1 1 1.4 1.4l-6 6a1 1 0 0 1-1.4 0l-6-6a1 1 0 0 1 0-1.4z');
export const ChevronDownSmallGlyph = glyph('ChevronDownSmallGlyph', 'M7.3 9.8a1 1 0 0 1 1.4 0l3.3 3.3 3.3-3.3a1 1 0 1 1 1.4 1.4l-4 4a1 1 0 0 1-1.4 0l-4-4a1 1 0 0 1 0-1.4z');
export const PlusGlyph = glyph('PlusGlyph', 'M11 4h2v7h7v2h-7v7h-2v-7H4v-2h7z');
export const PlusSmallGlyph = glyph('PlusSmallGlyph', 'M11 7h2v4h4v2h-4v4h-2v-4H7v-2h4z');
export const PlusCircleGlyph = glyph('PlusCircleGlyph', 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 5v4H7v2h4v4h2v-4h4v-2h-4V7z');
export const AddServerGlyph = glyph('AddServerGlyph', 'M10.5 3h3v7.5H21v3h-7.5V21h-3v-7.5H3v-3h7.5z');
export const CogGlyph = glyph(
  'CogGlyph',
  'M10.3 2h3.4l.5 2.6 1.6.9 2.5-.9 1.7 3-2 1.7v1.8l2 1.7-1.7 3-2.5-.9-1.6.9-.5 2.6h-3.4l-.5-2.6-1.6-.9-2.5.9-1.7-3 2-1.7V9.3l-2-1.7 1.7-3 2.5.9 1.6-.9zM12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7z',
);
export const PeopleGlyph = glyph(
  'PeopleGlyph',
  'M9 4a4 4 0 1 1 0 8 4 4 0 0 1 0-8zm7.5 1a3.3 3.3 0 1 1 0 6.6 3.3 3.3 0 0 1 0-6.6zM9 13.5c4 0 7 2 7 5V20H2v-1.5c0-3 3-5 7-5zm8.2.4c2.8.3 4.8 2 4.8 4.3V20h-4.2v-1.5c0-1.8-.2-3.2-.6-4.6z',
);
export const BellGlyph = glyph(
  'BellGlyph',
  'M12 2a6.5 6.5 0 0 1 6.5 6.5v4.2l1.8 3A1 1 0 0 1 19.4 17H4.6a1 1 0 0 1-.9-1.5l1.8-3V8.5A6.5 6.5 0 0 1 12 2zm-3 16h6a3 3 0 0 1-6 0z',
);
export const PinGlyph = glyph('PinGlyph', 'M8 2h8v2l-1 1v5l3 3v2h-5v6l-1 1-1-1v-6H6v-2l3-3V5L8 4z');
export const BubbleGlyph = glyph('BubbleGlyph', 'M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9l-5 4v-4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z');
export const InboxGlyph = glyph(
  'InboxGlyph',
  'M5.6 3h12.8a2 2 0 0 1 1.9 1.4L22 10v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-8l1.7-5.6A2 2 0 0 1 5.6 3zM4.3 11H8a4 4 0 0 0 8 0h3.7L18.4 5H5.6z',
);
export const MagnifierGlyph = glyph('MagnifierGlyph', 'M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10z');
export const MicGlyph = glyph(
  'MicGlyph',
  'M12 2a3.5 3.5 0 0 1 3.5 3.5v6a3.5 3.5 0 0 1-7 0v-6A3.5 3.5 0 0 1 12 2zM5 11h2a5 5 0 0 0 10 0h2a7 7 0 0 1-6 6.9V21h3v2H8v-2h3v-3.1A7 7 0 0 1 5 11z',
);
export const MicOffGlyph = glyph(
  'MicOffGlyph',
  'M3.7 2.3 21.7 20.3l-1.4 1.4-4.2-4.2a7 7 0 0 1-3.1 1.4V21h3v2H8v-2h3v-2.1A7 7 0 0 1 5 12h2a5 5 0 0 0 7.6 4.2l-1.5-1.5A3.5 3.5 0 0 1 8.5 12V7.9L2.3 3.7zM12 2a3.5 3.5 0 0 1 3.5 3.5v6.2L8.8 5A3.5 3.5 0 0 1 12 2zm5 10h2a7 7 0 0 1-.7 3l-1.6-1.6c.2-.4.3-.9.3-1.4z',
);
export const HeadphonesGlyph = glyph(
  'HeadphonesGlyph',
  'M12 3a9 9 0 0 1 9 9v6a3 3 0 0 1-3 3h-2v-8h3v-1a7 7 0 0 0-14 0v1h3v8H6a3 3 0 0 1-3-3v-6a9 9 0 0 1 9-9z',
);
export const HeadphonesOffGlyph = glyph(
  'HeadphonesOffGlyph',
  'M3.7 2.3 21.7 20.3l-1.4 1.4-1-1a3 3 0 0 1-1.3.3h-2v-3.6L8 9.4V21H6a3 3 0 0 1-3-3v-6c0-1.7.5-3.3 1.3-4.7L2.3 3.7zM12 3a9 9 0 0 1 9 9v5.2l-2-2V13h-2.2L14.1 10.3H19A7 7 0 0 0 7.1 7.3L5.7 5.9A9 9 0 0 1 12 3z',
);
export const PlaneGlyph = glyph('PlaneGlyph', 'M2.5 3.2 21.6 11a1 1 0 0 1 0 1.9L2.5 20.8a.7.7 0 0 1-1-.8L4 13l9-1-9-1-2.5-7a.7.7 0 0 1 1-.8z');
export const CrossGlyph = glyph(
  'CrossGlyph',
  'M5.6 4.2 12 10.6l6.4-6.4 1.4 1.4-6.4 6.4 6.4 6.4-1.4 1.4-6.4-6.4-6.4 6.4-1.4-1.4 6.4-6.4-6.4-6.4z',
);
export const BinGlyph = glyph('BinGlyph', 'M9 2h6l1 2h4v2H4V4h4zM5 8h14l-1 12a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2zm4 3v8h2v-8zm4 0v8h2v-8z');
export const ArrowUpGlyph = glyph('ArrowUpGlyph', 'M12 3.6 19.4 11 18 12.4l-5-5V21h-2V7.4l-5 5L4.6 11z');
export const PictureGlyph = glyph(
  'PictureGlyph',
  'M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zm0 13.6V19h14v-3.4l-4-4-4.5 4.5-2.5-2.5zM8.5 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z',
);
export const SmileGlyph = glyph(
  'SmileGlyph',
  'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zM8.5 8a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3zm7 0a1.5 1.5 0 1 0 0 3 1.5 1.5 0 0 0 0-3zM7 13.5a5.2 5.2 0 0 0 10 0z',
);
export const ForwardGlyph = glyph('ForwardGlyph', 'M14 4l8 7-8 7v-4.2C8.6 13.8 5 15.6 2 20c.8-6.2 4.6-11 12-12z');
export const ReplyGlyph = glyph('ReplyGlyph', 'M10 4v4c7.4 1 11.2 5.8 12 12-3-4.4-6.6-6.2-12-6.2V18l-8-7z');
export const StickerGlyph = glyph('StickerGlyph', 'M5 3h14a2 2 0 0 1 2 2v9h-5a2 2 0 0 0-2 2v5H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zm11 13h5l-5 5z');
export const CompassGlyph = glyph('CompassGlyph', 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm4.5 5.5-6.3 2.7-2.7 6.3 6.3-2.7zM12 10.6a1.4 1.4 0 1 1 0 2.8 1.4 1.4 0 0 1 0-2.8z');
export const CompassAltGlyph = glyph('CompassAltGlyph', 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 3-2.5 7h5zm0 14 2.5-7h-5z');
export const HouseGlyph = glyph('HouseGlyph', 'M12 2.6 22 11h-2.5v9a1 1 0 0 1-1 1H15v-6H9v6H5.5a1 1 0 0 1-1-1v-9H2z');
export const CrownGlyph = glyph('CrownGlyph', 'M2 6l5 4.5L12 4l5 6.5L22 6l-2 12H4zm2 14h16v2H4z');
export const SunGlyph = glyph(
  'SunGlyph',
  'M12 7a5 5 0 1 1 0 10 5 5 0 0 1 0-10zM11 1h2v3h-2zm0 19h2v3h-2zM1 11h3v2H1zm19 0h3v2h-3zM4.2 2.8l2.1 2.1-1.4 1.4-2.1-2.1zm14.9 14.9 2.1 2.1-1.4 1.4-2.1-2.1zM2.8 19.8l2.1-2.1 1.4 1.4-2.1 2.1zM17.7 4.9l2.1-2.1 1.4 1.4-2.1 2.1z',
);
export const MoonGlyph = glyph('MoonGlyph', 'M10 2.5a8 8 0 0 0 11.5 11.5A10 10 0 1 1 10 2.5z');
export const ShieldGlyph = glyph('ShieldGlyph', 'M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5z');
export const StarGlyph = glyph('StarGlyph', 'M12 2l3 6.3 6.9.9-5 4.8 1.2 6.9L12 17.6l-6.1 3.3L7.1 14l-5-4.8 6.9-.9z');
export const BoltGlyph = glyph('BoltGlyph', 'M13.5 2 4 14h6.5L9.5 22 20 9.5h-6.5z');

/** Every glyph by name, for pickers and the showcase. */
export const GLYPHS = {
  HashGlyph,
  SpeakerGlyph,
  MegaphoneGlyph,
  FrameGlyph,
  CalendarGlyph,
  BookGlyph,
  FolderGlyph,
  ChevronDownGlyph,
  ChevronDownSmallGlyph,
  PlusGlyph,
  PlusSmallGlyph,
  PlusCircleGlyph,
  AddServerGlyph,
  CogGlyph,
  PeopleGlyph,
  BellGlyph,
  PinGlyph,
  BubbleGlyph,
  InboxGlyph,
  MagnifierGlyph,
  MicGlyph,
  MicOffGlyph,
  HeadphonesGlyph,
  HeadphonesOffGlyph,
  PlaneGlyph,
  CrossGlyph,
  BinGlyph,
  ArrowUpGlyph,
  PictureGlyph,
  SmileGlyph,
  ForwardGlyph,
  ReplyGlyph,
  StickerGlyph,
  CompassGlyph,
  CompassAltGlyph,
  HouseGlyph,
  CrownGlyph,
  SunGlyph,
  MoonGlyph,
  ShieldGlyph,
  StarGlyph,
  BoltGlyph,
};
