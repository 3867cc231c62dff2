// The handle of the crop dialog's test page, as the end-to-end tests see it.
export interface CropResult {
  type: string;
  size: number;
  width: number;
  height: number;
  /** The first three bytes: a JPEG starts FF D8 FF. */
  head: number[];
}

declare global {
  interface Window {
    __cropPage?: {
      open(src: string, aspect?: number, shape?: 'round' | 'rect'): void;
      isOpen(): boolean;
      results(): CropResult[];
    };
  }
}
