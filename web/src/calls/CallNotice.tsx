// The call views' alert in place of the call: a heading, a line, and the actions that fit.
import type { ReactNode } from 'react';

export function CallNotice({ title, text, testId, children }: { title: ReactNode; text: ReactNode; testId?: string; children?: ReactNode }) {
  return (
    <div className="call-view call-view--notice" role="alert" data-testid={testId}>
      <h2>{title}</h2>
      <p>{text}</p>
      {children}
    </div>
  );
}
