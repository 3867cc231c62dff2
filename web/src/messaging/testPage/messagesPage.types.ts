// The handle of the message list's test page, as the end-to-end tests see it.
declare global {
  interface Window {
    __messagesPage?: {
      open(channelId: string, serverId: string): void;
      close(): void;
      /** The list's scroller state, for checks of the reader's place. */
      scroller(): { scrollTop: number; scrollHeight: number; clientHeight: number } | null;
      atBottom(): boolean;
      lastResult(): unknown;
    };
  }
}

export {};
