import { describe, expect, it, vi } from 'vitest';
import { onDemand } from './onDemand.ts';

describe('onDemand', () => {
  it('loads once, keeps the value, and tries again after a failed load', async () => {
    const importer = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue('module');
    const module = onDemand(importer);
    expect(module.loaded()).toBeNull();
    const [first, second] = [module.load(), module.load()];
    expect(first).toBe(second);
    await expect(first).rejects.toThrow('offline');
    expect(module.loaded()).toBeNull();
    await expect(module.load()).resolves.toBe('module');
    await module.load();
    expect(importer).toHaveBeenCalledTimes(2);
    expect(module.loaded()).toBe('module');
  });
});
