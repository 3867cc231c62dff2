// The "Leaving Velmor" dialog of the link guard: names the destination's host
// and opens the link only when the user agrees.
import { Trans, useLingui } from '@lingui/react/macro';
import { Link2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { openExternalUrl } from '../../core/backend/index.ts';
import { buttonGhost, buttonPrimary, Modal } from '../ui/index.ts';
import { closeExternalLinkDialog, externalLinkState, trustDomain } from './linkGuard.ts';
import './linkGuard.css';

export function ExternalLinkDialog() {
  const { isOpen, url, domain } = useSnapshot(externalLinkState);
  const { t } = useLingui();
  const open = () => {
    openExternalUrl(new URL(url, window.location.origin).href);
    closeExternalLinkDialog();
  };
  const trustAndOpen = () => {
    trustDomain(domain);
    open();
  };
  return (
    <Modal
      isOpen={isOpen}
      onClose={closeExternalLinkDialog}
      size="md"
      title={t`Leaving Velmor`}
      footer={
        <div className="link-guard__footer">
          <button type="button" className={`${buttonGhost} link-guard__trust`} onClick={trustAndOpen}>
            <Link2 size={16} aria-hidden="true" />
            <Trans>Always trust {domain}</Trans>
          </button>
          <button type="button" className={buttonGhost} onClick={closeExternalLinkDialog}>
            <Trans>Stay here</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={open}>
            <Trans>Open link</Trans>
          </button>
        </div>
      }
    >
      <p className="link-guard__body">
        <Trans>
          This link goes to <strong className="link-guard__host">{domain}</strong>, which is outside Velmor. Only continue if you trust it.
        </Trans>
      </p>
      <div className="link-guard__url">{url}</div>
    </Modal>
  );
}
