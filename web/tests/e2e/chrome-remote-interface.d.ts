// The small part of chrome-remote-interface that the desktop tests use (the
// package ships no types).
declare module 'chrome-remote-interface' {
  namespace CDP {
    interface EvaluateResult {
      result: { value?: unknown };
      exceptionDetails?: { text: string; exception?: { description?: string } };
    }
    interface Client {
      Runtime: {
        evaluate(params: { expression: string; returnByValue?: boolean; awaitPromise?: boolean }): Promise<EvaluateResult>;
      };
      Page: {
        enable(): Promise<void>;
        navigate(params: { url: string }): Promise<unknown>;
        addScriptToEvaluateOnNewDocument(params: { source: string }): Promise<{ identifier: string }>;
        captureScreenshot(params: { format?: 'png' | 'jpeg' }): Promise<{ data: string }>;
      };
      Input: {
        dispatchKeyEvent(params: {
          type: 'keyDown' | 'rawKeyDown' | 'keyUp' | 'char';
          modifiers?: number;
          key?: string;
          code?: string;
          windowsVirtualKeyCode?: number;
          text?: string;
        }): Promise<void>;
        insertText(params: { text: string }): Promise<void>;
        dispatchMouseEvent(params: {
          type: 'mousePressed' | 'mouseReleased' | 'mouseMoved';
          x: number;
          y: number;
          button?: 'none' | 'left' | 'middle' | 'right';
          buttons?: number;
          clickCount?: number;
        }): Promise<void>;
      };
      Emulation: {
        setDeviceMetricsOverride(params: { width: number; height: number; deviceScaleFactor: number; mobile: boolean }): Promise<void>;
        clearDeviceMetricsOverride(): Promise<void>;
      };
      /** Any other method of the protocol, by name. */
      send(method: string, params?: Record<string, unknown>): Promise<Record<string, unknown>>;
      close(): Promise<void>;
    }
  }
  function CDP(options: { target: string }): Promise<CDP.Client>;
  export default CDP;
}
