// A small modal form (a title, labelled fields, OK and Cancel): resolves the fields' values by
// name, or null when cancelled.
export function askForm(host, t, title, fields) {
  const doc = host.ownerDocument;
  return new Promise((resolve) => {
    const dlg = doc.createElement('dialog');
    dlg.className = 'w-dialog';
    const form = doc.createElement('form');
    form.method = 'dialog';
    const head = doc.createElement('h3');
    head.textContent = t(title);
    form.append(head);
    const inputs = {};
    for (const f of fields) {
      const label = doc.createElement('label');
      let input;
      if (f.options) {
        input = doc.createElement('select');
        for (const [value, text] of f.options) {
          const o = doc.createElement('option');
          o.value = value;
          o.textContent = t(text);
          input.appendChild(o);
        }
      } else {
        input = doc.createElement('input');
        input.type = f.type || 'text';
        if (f.type === 'number') { input.min = '1'; input.max = '63'; }
      }
      input.name = f.name;
      input.value = String(f.value ?? '');
      label.append(t(f.label), input);
      form.append(label);
      inputs[f.name] = input;
    }
    const buttons = doc.createElement('div');
    buttons.className = 'w-dialog-buttons';
    for (const [value, text] of [['ok', '확인'], ['cancel', '취소']]) {
      const b = doc.createElement('button');
      b.value = value;
      b.textContent = t(text);
      buttons.append(b);
    }
    form.append(buttons);
    dlg.append(form);
    host.appendChild(dlg);
    dlg.addEventListener('close', () => {
      const ok = dlg.returnValue === 'ok';
      dlg.remove();
      resolve(ok ? Object.fromEntries(Object.entries(inputs).map(([k, el]) => [k, el.value])) : null);
    });
    dlg.showModal();
    const first = inputs[fields[0].name];
    if (first.select) first.select();
    first.focus();
  });
}
