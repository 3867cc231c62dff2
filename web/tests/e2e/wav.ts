// Generated sound files for the custom-sound tests.

/** A PCM WAV file of silence: `seconds` long at `rate` samples a second, mono or stereo, 8 or 16 bits. */
export function wav(seconds: number, rate = 8000, channels = 1, bits = 8): number[] {
  const block = channels * (bits / 8);
  const data = Math.round(seconds * rate) * block;
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(channels, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * block, 28);
  head.writeUInt16LE(block, 32);
  head.writeUInt16LE(bits, 34);
  head.write('data', 36);
  head.writeUInt32LE(data, 40);
  return [...head, ...Buffer.alloc(data, bits === 8 ? 128 : 0)];
}
