// The registration captcha: its configuration comes from the back end, and the
// widget is shown only when the back end enables it. A configuration that
// cannot be read never blocks the form: the request goes out without a token
// and the back end's answer decides.
import { lazy, Suspense, useCallback, useEffect, useImperativeHandle, useRef, useState, type ComponentType, type Ref } from 'react';
import { logger } from '../core/logger.ts';
import { requestCaptchaConfig } from '../core/auth/index.ts';

const log = logger('Captcha');

export interface CaptchaConfig {
  enabled: boolean;
  siteKey: string;
  enforcement: string;
}

export const CAPTCHA_OFF: CaptchaConfig = { enabled: false, siteKey: '', enforcement: 'off' };

/** Whether a configuration makes a token mandatory. */
export function captchaRequired(config: CaptchaConfig | null): boolean {
  return !!config?.enabled && config.enforcement.trim().toLowerCase() === 'required';
}

/** Reads the configuration: null for an answer that is not OK, "off" when the request fails. */
export async function fetchCaptchaConfig(): Promise<CaptchaConfig | null> {
  let response: Response;
  try {
    response = await requestCaptchaConfig();
  } catch (error) {
    log.warn('captcha-config fetch failed (treating as disabled):', error);
    return CAPTCHA_OFF;
  }
  if (!response.ok) return null;
  try {
    const body = (await response.json()) as Record<string, unknown>;
    return {
      enabled: body.enabled === true,
      siteKey: typeof body.siteKey === 'string' ? body.siteKey : '',
      enforcement: typeof body.enforcement === 'string' ? body.enforcement : 'off',
    };
  } catch (error) {
    log.warn('captcha-config fetch failed (treating as disabled):', error);
    return CAPTCHA_OFF;
  }
}

/** What the captcha widget offers: the props it takes and a reset through its ref. */
export interface CaptchaWidgetHandle {
  reset(): void;
}
export interface CaptchaWidgetProps {
  sitekey: string;
  theme?: 'dark' | 'light';
  onChange?: (token: string | null) => void;
  onExpired?: () => void;
  onErrored?: () => void;
  ref?: Ref<CaptchaWidgetHandle>;
}

const ReCaptchaWidget = lazy(async () => ({
  default: (await import('react-google-recaptcha')).default as unknown as ComponentType<CaptchaWidgetProps>,
}));

export interface CaptchaGateHandle {
  getToken(): string;
  reset(): void;
  isEnabled(): boolean;
  isRequired(): boolean;
}

export interface CaptchaGateProps {
  ref?: Ref<CaptchaGateHandle>;
  onToken?: (token: string) => void;
  /** The widget to render; the real captcha service's by default. */
  widget?: ComponentType<CaptchaWidgetProps>;
}

export function CaptchaGate({ ref, onToken, widget: Widget = ReCaptchaWidget }: CaptchaGateProps) {
  const [config, setConfig] = useState<CaptchaConfig | null>(null);
  const token = useRef('');
  const widget = useRef<CaptchaWidgetHandle>(null);
  const configRef = useRef<CaptchaConfig | null>(null);

  useEffect(() => {
    let live = true;
    void fetchCaptchaConfig().then((answer) => {
      if (!live) return;
      configRef.current = answer;
      setConfig(answer);
    });
    return () => {
      live = false;
    };
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      getToken: () => token.current,
      reset: () => {
        token.current = '';
        widget.current?.reset();
      },
      isEnabled: () => !!configRef.current?.enabled,
      isRequired: () => captchaRequired(configRef.current),
    }),
    [],
  );

  const onChange = useCallback(
    (value: string | null) => {
      token.current = value ?? '';
      if (value) onToken?.(value);
    },
    [onToken],
  );

  if (!config?.enabled || !config.siteKey) return null;
  return (
    <div className="au-captcha" data-testid="captcha-gate">
      <Suspense fallback={null}>
        <Widget
          ref={widget}
          sitekey={config.siteKey}
          theme="dark"
          onChange={onChange}
          onExpired={() => (token.current = '')}
          onErrored={() => {
            log.error('reCAPTCHA errored');
            token.current = '';
          }}
        />
      </Suspense>
    </div>
  );
}
