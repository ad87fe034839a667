import { useEffect, useState } from 'react';
import { api } from '../../bridge.js';
import { SECRETS_CHANGED } from '../../credentials.js';

// Reads the statuses on creation and on every secrets-changed event; only the newest read may
// land, so an old answer that arrives late cannot undo a fresh one.
export function useCredentialStatus() {
  const [status, setStatus] = useState({});
  useEffect(() => {
    let live = true;
    let seq = 0;
    const load = () => {
      const mine = ++seq;
      api.secretStatus().then(
        (s) => {
          if (live && mine === seq && s && typeof s === 'object') setStatus(s);
        },
        () => {},
      );
    };
    load();
    window.addEventListener(SECRETS_CHANGED, load);
    return () => {
      live = false;
      window.removeEventListener(SECRETS_CHANGED, load);
    };
  }, []);
  return status;
}
