// Makes the pictures of the first-run tour's slides under public/images/tour/: flat drawings of
// the lounge, the profile card and the themes, painted on a canvas in headless Chromium and
// saved as JPEG.
// Run: node tools/makeTourImages.mjs
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const out = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'public', 'images', 'tour');
const W = 1120;
const H = 520;

/** Each picture is a list of drawing steps run in the page. */
const pictures = {
  'lounge.jpg': `
    const g = c.createLinearGradient(0, 0, W, H); g.addColorStop(0, '#2b1d4f'); g.addColorStop(1, '#d0672f');
    c.fillStyle = g; c.fillRect(0, 0, W, H);
    c.fillStyle = 'rgba(255,255,255,0.16)'; c.beginPath(); c.arc(840, 190, 150, 0, Math.PI * 2); c.fill();
    c.fillStyle = 'rgba(255,255,255,0.2)'; round(120, 290, 420, 180, 28);
    c.fillStyle = 'rgba(255,255,255,0.45)'; round(160, 330, 150, 100, 16); round(340, 330, 150, 100, 16);
    c.fillStyle = '#fff'; c.font = 'bold 64px sans-serif'; c.fillText('1st', 780, 215);`,
  'profile.jpg': `
    const g = c.createLinearGradient(0, 0, W, H); g.addColorStop(0, '#12304a'); g.addColorStop(1, '#6f86a8');
    c.fillStyle = g; c.fillRect(0, 0, W, H);
    c.fillStyle = 'rgba(255,255,255,0.92)'; round(360, 70, 400, 400, 32);
    c.fillStyle = '#d14b7a'; round(360, 70, 400, 120, 32); c.fillRect(360, 150, 400, 40);
    c.fillStyle = '#8b6cf0'; c.beginPath(); c.arc(450, 200, 52, 0, Math.PI * 2); c.fill();
    c.fillStyle = 'rgba(18,48,74,0.35)'; round(400, 290, 320, 22, 8); round(400, 330, 260, 20, 8); round(400, 370, 290, 20, 8);`,
  'themes.jpg': `
    c.fillStyle = '#f4efe6'; c.fillRect(0, 0, W, H);
    [['#d0672f', 330], ['#6f86a8', 560], ['#d14b7a', 790]].forEach(([color, x]) => {
      c.fillStyle = color; c.beginPath(); c.arc(x, 250, 130, 0, Math.PI * 2); c.fill();
    });
    c.fillStyle = 'rgba(40,30,60,0.25)'; round(230, 420, 660, 40, 20);`,
};

mkdirSync(out, { recursive: true });
const browser = await chromium.launch({ executablePath: process.env.VELMOR_CHROMIUM ?? '/usr/bin/chromium' });
const page = await browser.newPage();
for (const [name, steps] of Object.entries(pictures)) {
  const dataUrl = await page.evaluate(
    ({ steps, W, H }) => {
      const canvas = document.createElement('canvas');
      canvas.width = W;
      canvas.height = H;
      const c = canvas.getContext('2d');
      const round = (x, y, w, h, r) => {
        c.beginPath();
        c.moveTo(x + r, y);
        c.arcTo(x + w, y, x + w, y + h, r);
        c.arcTo(x + w, y + h, x, y + h, r);
        c.arcTo(x, y + h, x, y, r);
        c.arcTo(x, y, x + w, y, r);
        c.fill();
      };
      new Function('c', 'W', 'H', 'round', steps)(c, W, H, round);
      return canvas.toDataURL('image/jpeg', 0.8);
    },
    { steps, W, H },
  );
  writeFileSync(path.join(out, name), Buffer.from(dataUrl.split(',')[1], 'base64'));
  console.log(`wrote ${name}`);
}
await browser.close();
