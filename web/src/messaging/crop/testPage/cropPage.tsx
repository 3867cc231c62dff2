// Test page of the crop dialog (built only with VELMOR_TEST_PAGES=1, into /__test__/crop.html):
// `window.__cropPage.open(src, aspect, shape)` opens the dialog over an image address, and every
// blob it hands back is recorded with its type, size and decoded dimensions.
import '../../../shell/styles/index.ts';
import { proxy, useSnapshot } from 'valtio';
import { mountPage } from '../../../shell/mountPage.tsx';
import { ToastHost } from '../../../shell/ui/index.ts';
import { ImageCropModal } from '../ImageCropModal.tsx';
import type { CropResult } from './cropPage.types.ts';

const page = proxy({ src: null as string | null, open: false, aspect: 1, shape: 'round' as 'round' | 'rect' });
const results: CropResult[] = [];

async function record(blob: Blob): Promise<void> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const bitmap = await createImageBitmap(blob);
  results.push({ type: blob.type, size: blob.size, width: bitmap.width, height: bitmap.height, head: Array.from(bytes.slice(0, 3)) });
}

window.__cropPage = {
  open(src, aspect = 1, shape = 'round') {
    page.src = src;
    page.aspect = aspect;
    page.shape = shape;
    page.open = true;
  },
  isOpen: () => page.open,
  results: () => [...results],
};

function CropPage() {
  const snap = useSnapshot(page);
  return (
    <div data-testid="crop-page">
      <ImageCropModal
        isOpen={snap.open}
        imageSrc={snap.src}
        aspect={snap.aspect}
        cropShape={snap.shape}
        onClose={() => {
          page.open = false;
        }}
        onCropComplete={(blob) => void record(blob)}
      />
      <ToastHost />
    </div>
  );
}

mountPage(<CropPage />);
