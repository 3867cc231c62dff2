// The size of the grid's tiles: every tile 16:9, 12 pixels apart, as large as the box allows.

export const TILE_GAP = 12;
/** One or two tiles never grow past this. */
export const TILE_CAP = { width: 400, height: 225 } as const;
/** Tiles of one grid page. */
export const TILES_PER_PAGE = 25;

export interface TileSize {
  width: number;
  height: number;
  columns: number;
  rows: number;
}

/** The largest 16:9 rectangle inside width x height. */
function fit(width: number, height: number): { width: number; height: number } {
  const w = Math.max(0, width);
  const h = Math.max(0, height);
  return w * 9 / 16 <= h ? { width: w, height: (w * 9) / 16 } : { width: (h * 16) / 9, height: h };
}

function capped(size: { width: number; height: number }): { width: number; height: number } {
  // Every fitted size is 16:9, as the cap is: past it, the cap itself.
  return size.width > TILE_CAP.width || size.height > TILE_CAP.height ? { ...TILE_CAP } : size;
}

/** The tile size for `count` tiles in a box of `width` x `height`. */
export function tileSize(count: number, width: number, height: number): TileSize {
  if (count <= 0) return { width: 0, height: 0, columns: 0, rows: 0 };
  if (count === 1) return { ...capped(fit(width, height)), columns: 1, rows: 1 };
  if (count === 2) {
    const beside = fit((width - TILE_GAP) / 2, height);
    const stacked = fit(width, (height - TILE_GAP) / 2);
    const useStacked = width < height && stacked.width * stacked.height > beside.width * beside.height;
    return useStacked ? { ...capped(stacked), columns: 1, rows: 2 } : { ...capped(beside), columns: 2, rows: 1 };
  }
  let best: TileSize = { width: 0, height: 0, columns: 1, rows: count };
  for (let columns = 1; columns <= count; columns++) {
    const rows = Math.ceil(count / columns);
    let tileWidth = (width - TILE_GAP * (columns - 1)) / columns;
    let tileHeight = (tileWidth * 9) / 16;
    if (rows * tileHeight + TILE_GAP * (rows - 1) > height) {
      tileHeight = (height - TILE_GAP * (rows - 1)) / rows;
      tileWidth = (tileHeight * 16) / 9;
    }
    // Strictly larger only: a tie keeps the smaller column count.
    if (tileWidth > 0 && tileHeight > 0 && tileWidth * tileHeight > best.width * best.height) best = { width: tileWidth, height: tileHeight, columns, rows };
  }
  return best;
}
