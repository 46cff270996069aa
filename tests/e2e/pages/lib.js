// A module imported by the checks page and by the module worker.
export const answer = 42;
export function twice(n) {
  return n * 2;
}
