/**
 * A private desktop for the notification tests: an Xvfb display, a session
 * bus of the test's own and dunst showing the notifications that reach it.
 * Each piece is a child process ended by `stop`.
 */
import { type ChildProcess, spawn, spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { poll } from './desktop.ts';

export interface Helper {
  child: ChildProcess;
  output: () => string;
}

export function startHelper(command: string, args: string[], env: NodeJS.ProcessEnv): Helper {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout?.on('data', (d) => (output += d));
  child.stderr?.on('data', (d) => (output += d));
  return { child, output: () => output };
}

const exited = (helper: Helper) => helper.child.exitCode !== null || helper.child.signalCode !== null;

/**
 * Xvfb on the first free display number. Two displays started at the same
 * moment (another suite's, another run's) can race for one number, and the
 * loser exits: it is started again.
 */
async function startDisplay(size: string): Promise<{ helper: Helper; number: string }> {
  let failures = '';
  for (let attempt = 1; attempt <= 3; attempt++) {
    const helper = startHelper('Xvfb', ['-displayfd', '1', '-screen', '0', `${size}x24`, '-nolisten', 'tcp'], process.env);
    const number = await poll('the display', async () => {
      const found = /^(\d+)\n/.exec(helper.output())?.[1];
      if (found) return found;
      if (exited(helper)) return 'exited';
      return undefined;
    }).catch((error: Error) => {
      helper.child.kill('SIGKILL');
      throw new Error(`${error.message}\n--- Xvfb ---\n${helper.output()}`);
    });
    if (number !== 'exited') return { helper, number };
    failures += `--- Xvfb, try ${attempt} ---\n${helper.output()}\n`;
  }
  throw new Error(`the display did not start\n${failures}`);
}

export interface NotificationDesk {
  /** The environment of programs on this display and bus. */
  env: NodeJS.ProcessEnv;
  address: string;
  /** Starts another helper on the desk, ended with it. */
  add(command: string, args: string[]): Helper;
  stop(): void;
}

/** The display (of `size`, e.g. "800x600"), the bus and dunst; `baseEnv` is what their programs inherit. */
export async function startNotificationDesk(scratch: string, size: string, baseEnv: NodeJS.ProcessEnv): Promise<NotificationDesk> {
  const helpers: Helper[] = [];
  const stop = () => {
    for (const helper of helpers.reverse()) helper.child.kill('SIGTERM');
  };
  try {
    const display = await startDisplay(size);
    helpers.push(display.helper);
    writeFileSync(
      path.join(scratch, 'bus.conf'),
      '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n' +
        `<busconfig><type>session</type><listen>unix:dir=${scratch}</listen>` +
        '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n',
    );
    writeFileSync(path.join(scratch, 'dunstrc'), '[global]\n    timeout = 0\n');
    const bus = startHelper('dbus-daemon', [`--config-file=${path.join(scratch, 'bus.conf')}`, '--nofork', '--print-address=1'], process.env);
    helpers.push(bus);
    const address = await poll('the private bus', async () => /^(\S+)\n/.exec(bus.output())?.[1]);
    const env = { ...baseEnv, DISPLAY: `:${display.number}`, DBUS_SESSION_BUS_ADDRESS: address };
    const add = (command: string, args: string[]) => {
      const helper = startHelper(command, args, env);
      helpers.push(helper);
      return helper;
    };
    const dunst = add('dunst', ['-config', path.join(scratch, 'dunstrc')]);
    await poll('dunst on the bus', async () => spawnSync('dunstctl', ['is-paused'], { env }).status === 0).catch((error: Error) => {
      throw new Error(`${error.message}\n--- dunst ---\n${dunst.output()}`);
    });
    return { env, address, add, stop };
  } catch (error) {
    stop();
    throw error;
  }
}
