// A module worker: proves module workers load from the page scheme and can
// import further modules from it.
import { answer, twice } from "./lib.js";

self.onmessage = (event) => {
  self.postMessage({ answer, doubled: twice(event.data) });
};
