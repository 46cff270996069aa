// A folded group of the spreadsheet ribbon shows only its name; its format-cells buttons (the
// group's dialog launchers) would be out of reach. While the group is folded they move into the
// group's panel, and back to where they were when it unfolds.
const GROUPS = '.kavu-spread .ribbon-group';
const LAUNCHERS = ':scope > :is(.ribbon-launcher, [data-kavu-launch]), :scope > .ribbon-rows > :is(.ribbon-launcher, [data-kavu-launch])';

const homes = new WeakMap();

function settle(group) {
  const folded = group.classList.contains('is-folded');
  const panel = group.querySelector(':scope > .ribbon-group-panel');
  if (folded && panel) {
    const buttons = [...group.querySelectorAll(LAUNCHERS)];
    if (!buttons.length) return;
    let row = panel.querySelector(':scope > .ribbon-launch-row');
    if (!row) {
      row = document.createElement('div');
      row.className = 'ribbon-launch-row';
      panel.appendChild(row);
    }
    for (const b of buttons) {
      const mark = document.createComment('ribbon-launch');
      b.before(mark);
      homes.set(b, mark);
      row.appendChild(b);
    }
  } else if (!folded) {
    const row = group.querySelector('.ribbon-launch-row');
    if (!row) return;
    for (const b of [...row.children]) {
      const mark = homes.get(b);
      if (mark && mark.isConnected) {
        mark.replaceWith(b);
        homes.delete(b);
      }
    }
    if (!row.children.length) row.remove();
  }
}

export function initRibbonLaunch(scope = document.getElementById('stage')) {
  if (!scope) return null;
  const sweep = () => scope.querySelectorAll(GROUPS).forEach(settle);
  const observer = new MutationObserver((records) => {
    // Moving buttons is itself a change; only class changes and added groups matter.
    if (records.some((r) => r.type === 'attributes' || [...r.addedNodes].some((n) => n.nodeType === 1 && !n.matches?.('.ribbon-launcher, [data-kavu-launch], .ribbon-launch-row')))) sweep();
  });
  observer.observe(scope, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  sweep();
  return () => observer.disconnect();
}
