// The main area's content: on a wide screen with the workspace on, the
// workspace (loaded on demand) around the page's host; otherwise the page's
// host itself, with drop zones that open a dragged pane beside it.
import { lazy, Suspense, useEffect } from 'react';
import { ErrorBoundary } from '../core/ErrorBoundary.tsx';
import { ContentHostSlot } from '../shell/layout/contentHost.tsx';
import { watchSplitDrags } from './dragLabel.ts';
import { useWorkspaceStore } from './store.ts';
import { useSplitDropZones } from './useSplitDropZones.tsx';
import './workspace.css';

const Workspace = lazy(() => import('./Workspace.tsx'));

/** The workspace failed: back to the plain page, with the workspace's state cleared. */
function WorkspaceFallback({ host }: { host: HTMLElement }) {
  useEffect(() => {
    useWorkspaceStore.getState().resetWorkspace();
  }, []);
  return <ContentHostSlot host={host} />;
}

export function SplitMain({ host, wide }: { host: HTMLElement; wide: boolean }) {
  const active = useWorkspaceStore((state) => state.active);
  const workspaceOn = wide && active;
  const zones = useSplitDropZones(wide && !workspaceOn);
  useEffect(() => watchSplitDrags(), []);

  if (workspaceOn) {
    return (
      <div className="split-main" data-testid="split-main">
        <ErrorBoundary name="Workspace" fallback={() => <WorkspaceFallback host={host} />}>
          <Suspense fallback={<ContentHostSlot host={host} />}>
            <Workspace host={host} />
          </Suspense>
        </ErrorBoundary>
      </div>
    );
  }
  return (
    <div className="split-main" data-testid="split-main" style={zones.roomStyle} {...zones.handlers}>
      <ContentHostSlot host={host} />
      {zones.overlay}
    </div>
  );
}
