// Start module of the plain pages (licences, privacy, terms): only the site header.
import { initSiteHead } from './site-head.js';
import { hydrate } from './ui.js';

hydrate(document);
initSiteHead({ home: false });
