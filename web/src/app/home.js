// The site home's animated editor preview.
import { mountSamples } from './samples.js';

export function initHome(root = document) {
  return mountSamples(root.querySelector('[data-samples="home"]'), { every: 4000 });
}
