// A stable home for the page: a detached container made once per layout into
// which the page is portalled. Whichever place mounts the slot adopts the
// container, so the page moves between places (the plain main area, the split
// view) without being rebuilt.
import { useLayoutEffect, useRef, useState } from 'react';

export function useContentHost(): HTMLDivElement {
  const [host] = useState(() => {
    const element = document.createElement('div');
    element.className = 'content-host';
    element.style.cssText = 'display:flex;flex-direction:column;flex:1;min-width:0;min-height:0;height:100%';
    return element;
  });
  return host;
}

/** Attaches the host inside itself while mounted. */
export function ContentHostSlot({ host, className }: { host: HTMLElement; className?: string }) {
  const slot = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const place = slot.current;
    if (!place) return;
    place.appendChild(host);
    return () => {
      if (host.parentElement === place) place.removeChild(host);
    };
  }, [host]);
  return <div ref={slot} className={className} style={{ display: 'flex', flexDirection: 'column', flex: 1, minWidth: 0, minHeight: 0 }} />;
}
