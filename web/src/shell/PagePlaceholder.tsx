// Stand-in content for pages whose features have not arrived yet.
import type { ReactNode } from 'react';
import './styles/placeholder.css';

export function PagePlaceholder({ title, children }: { title: ReactNode; children?: ReactNode }) {
  return (
    <main className="page-placeholder" data-testid="page-placeholder">
      <h1>{title}</h1>
      {children}
    </main>
  );
}
