// Makes the client's built-in sounds under public/sounds/: short synthesised
// chimes, written as 16-bit WAV and encoded to MP3 with Debian's `lame`.
// "voice-join.mp3" and "voice-leave.mp3" hold no bytes on purpose.
// Run: node tools/makeSounds.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const RATE = 44100;
const out = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'public', 'sounds');

/** Notes as [frequency Hz, start s, length s]; each a sine with a soft bell envelope. */
function render(notes, seconds) {
  const samples = new Float64Array(Math.round(RATE * seconds));
  for (const [freq, start, length] of notes) {
    const from = Math.round(start * RATE);
    const count = Math.round(length * RATE);
    for (let i = 0; i < count && from + i < samples.length; i++) {
      const t = i / RATE;
      const attack = Math.min(1, t / 0.008);
      const decay = Math.exp(-t * (4 / length));
      const tone = Math.sin(2 * Math.PI * freq * t) + 0.25 * Math.sin(4 * Math.PI * freq * t);
      samples[from + i] += 0.3 * attack * decay * tone;
    }
  }
  return samples;
}

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.max(-1, Math.min(1, s)) * 32767, i * 2));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

const sounds = {
  'notification.mp3': render([[880, 0, 0.25], [1318.5, 0.09, 0.35]], 0.5),
  'incoming-call.mp3': render([[659.3, 0, 0.3], [830.6, 0.2, 0.3], [987.8, 0.4, 0.5], [659.3, 1.0, 0.3], [830.6, 1.2, 0.3], [987.8, 1.4, 0.5]], 2),
  'ringtone.mp3': render([[523.3, 0, 0.4], [659.3, 0.15, 0.4], [784, 0.3, 0.6], [523.3, 1.2, 0.4], [659.3, 1.35, 0.4], [784, 1.5, 0.6]], 2.5),
};

const work = mkdtempSync(path.join(tmpdir(), 'velmor-sounds-'));
try {
  for (const [name, samples] of Object.entries(sounds)) {
    const source = path.join(work, name.replace('.mp3', '.wav'));
    writeFileSync(source, wav(samples));
    execFileSync('lame', ['--quiet', '-b', '64', '-m', 'm', source, path.join(out, name)]);
  }
  for (const name of ['voice-join.mp3', 'voice-leave.mp3']) writeFileSync(path.join(out, name), '');
} finally {
  rmSync(work, { recursive: true, force: true });
}
