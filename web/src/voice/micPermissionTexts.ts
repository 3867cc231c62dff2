// What the blocked-microphone dialog says where: inside the desktop shell by operating system,
// in a browser by browser, each with two steps to allow the microphone.
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';

export type MicEnvironment =
  | { shell: true; os: 'windows' | 'macos' | 'linux' }
  | { shell: false; browser: 'edge' | 'firefox' | 'chrome' | 'safari' | 'other' };

/** The environment from the shell bridge's presence and the user agent. */
export function micEnvironment(inShell: boolean, userAgent: string): MicEnvironment {
  if (inShell) {
    const os = userAgent.includes('Windows') ? 'windows' : userAgent.includes('Mac OS X') || userAgent.includes('Macintosh') ? 'macos' : 'linux';
    return { shell: true, os };
  }
  const browser = /Edg\//.test(userAgent) ? 'edge' : /Firefox\//.test(userAgent) ? 'firefox' : /Chrome\//.test(userAgent) ? 'chrome' : /Safari\//.test(userAgent) ? 'safari' : 'other';
  return { shell: false, browser };
}

export interface MicDialogTexts {
  explanation: MessageDescriptor;
  steps: [MessageDescriptor, MessageDescriptor];
  /** The settings button's label, where the shell can open the privacy settings. */
  settingsButton: MessageDescriptor | null;
}

export function micDialogTexts(env: MicEnvironment): MicDialogTexts {
  if (env.shell) {
    if (env.os === 'windows') {
      return {
        explanation: msg`Windows is blocking Velmor from using your microphone. Nobody can hear you until it is allowed.`,
        steps: [msg`Open Windows Settings, then Privacy & security, then Microphone`, msg`Turn on "Microphone access" and "Let desktop apps access your microphone"`],
        settingsButton: msg`Open Windows settings`,
      };
    }
    const explanation = msg`Your system is blocking Velmor from using your microphone. Nobody can hear you until it is allowed.`;
    if (env.os === 'macos') {
      return {
        explanation,
        steps: [msg`Open System Settings, then Privacy & Security, then Microphone`, msg`Turn on the switch next to Velmor`],
        settingsButton: msg`Open System Settings`,
      };
    }
    return {
      explanation,
      steps: [msg`Check your desktop's privacy settings for microphone access`, msg`Make sure no other app has the microphone open`],
      settingsButton: null,
    };
  }
  const explanation = msg`Your browser is blocking microphone access for this site. Nobody can hear you until it is allowed.`;
  if (env.browser === 'firefox') {
    return { explanation, steps: [msg`Click the permissions icon to the left of the address bar`, msg`Find "Use the Microphone" and remove the block`], settingsButton: null };
  }
  if (env.browser === 'safari') {
    return { explanation, steps: [msg`Open Safari Settings, then Websites, then Microphone`, msg`Set this site to Allow`], settingsButton: null };
  }
  return { explanation, steps: [msg`Click the lock icon to the left of the address bar`, msg`Open Site settings and set Microphone to Allow`], settingsButton: null };
}
