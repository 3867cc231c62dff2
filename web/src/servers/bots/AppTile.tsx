// The picture of a bot or an application: its image with rounded corners of
// 28 % of its size, or a tile whose hue comes from its id with the first
// character of its name.
import { useState } from 'react';
import { nameHue } from '../../shell/ui/index.ts';
import './bots.css';

export function AppTile({ id, name, image, size }: { id: string; name: string; image?: string | null; size: number }) {
  const [failed, setFailed] = useState<string | null>(null);
  const radius = Math.round(size * 0.28);
  if (image && failed !== image) {
    return <img src={image} alt="" width={size} height={size} style={{ borderRadius: radius, objectFit: 'cover', flex: 'none' }} onError={() => setFailed(image)} />;
  }
  const letter = name.trim().charAt(0).toUpperCase() || '?';
  return (
    <span
      aria-hidden="true"
      className="bt-tile"
      style={{ width: size, height: size, borderRadius: radius, background: `hsl(${nameHue(id)} 45% 42%)`, fontSize: Math.round(size * 0.42) }}
    >
      {letter}
    </span>
  );
}
