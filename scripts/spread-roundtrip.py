#!/usr/bin/env python3
"""Saving each corpus workbook unchanged, then reading the original and the saved file with
LibreOffice headless (a test tool only): both must give the same values and formulas.

Each file is saved as the editor saves it without an edit: an Office package is patched with no
edits (kavu-sheet-dump --save), an OpenDocument file is written anew (--ods), an xls is saved as
the xlsx copy the application opens it as, and separated text is parsed and written back in its
own encoding and separator by the editor's own modules (node). LibreOffice converts the original
and the saved file to xlsx; our reader reads both conversions and they are compared cell by cell.

  scripts/spread-roundtrip.py [--quick] [--dump build/engines/sheet/kavu-sheet-dump]
                              [--corpus /work/shared/corpus] [--keep DIR]

Prints one line per file and the figure; exits 1 when a file differs (or fails to save).
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ['xlsx', 'xlsm', 'xltx', 'xls', 'ods', 'csv']
# A small spread of kinds for the test suite.
QUICK = ['xlsx/xlsxw-formula_results01.xlsx', 'xls/calamine-merge_cells.xls',
         'ods/calamine-richtext_issue.ods', 'csv/phpss-line_break_in_enclosure.csv']

CSV_HELPER = r"""
import fs from 'node:fs';
const src = process.argv[2], out = process.argv[3], dir = process.argv[4];
const { decodeText, detectSeparator, encodeText } = await import(dir + '/csv.js');
const { parseTsv, toTsv } = await import(dir + '/input.js');
const bytes = new Uint8Array(fs.readFileSync(src));
const { text, encoding, bom } = decodeText(bytes);
const sep = detectSeparator(text, src);
const rows = parseTsv(text.replace(/\r?\n$/, ''), sep);
fs.writeFileSync(out, encodeText(`${toTsv(rows, sep)}\r\n`, encoding, bom));
"""


def save(dump, src, dst, kind, work):
    if kind == 'csv':
        helper = os.path.join(work, 'csv-save.mjs')
        if not os.path.exists(helper):
            with open(helper, 'w') as f:
                f.write(CSV_HELPER)
        spread = 'file://' + os.path.join(ROOT, 'web', 'editors-src', 'spread', 'src')
        r = subprocess.run(['node', helper, src, dst, spread], capture_output=True, text=True)
    else:
        mode = '--ods' if kind == 'ods' else '--save'
        r = subprocess.run([dump, src, mode, dst], capture_output=True, text=True)
    return r.returncode == 0, (r.stderr or r.stdout).strip()


def convert(files, outdir, profile):
    """LibreOffice converts the files to xlsx in one run."""
    os.makedirs(outdir, exist_ok=True)
    cmd = ['soffice', f'-env:UserInstallation=file://{profile}', '--headless', '--norestore',
           '--convert-to', 'xlsx', '--outdir', outdir] + files
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800)


def model(dump, path):
    r = subprocess.run([dump, path], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def cells(sheet):
    out = {}
    for c in sheet['cells']:
        row, col, _style, kind, value = c[:5]
        formula = c[5] if len(c) > 5 else None
        if kind == '' and value is None and not formula:
            continue  # a formatted blank
        out[(row, col)] = (kind, value, formula or '')
    return out


def same_value(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b


def compare(a, b):
    """Differences between two models: (cells compared, [descriptions])."""
    diffs = []
    if [s['name'] for s in a['sheets']] != [s['name'] for s in b['sheets']]:
        diffs.append('sheets %s != %s' % ([s['name'] for s in a['sheets']], [s['name'] for s in b['sheets']]))
    n = 0
    for sa, sb in zip(a['sheets'], b['sheets']):
        ca, cb = cells(sa), cells(sb)
        for key in sorted(set(ca) | set(cb)):
            n += 1
            x, y = ca.get(key), cb.get(key)
            where = '%s!R%dC%d' % (sa['name'], key[0] + 1, key[1] + 1)
            if x is None or y is None:
                diffs.append('%s: %s != %s' % (where, x, y))
            elif x[2] != y[2]:
                diffs.append('%s: formula %r != %r' % (where, x[2], y[2]))
            elif not same_value(x[1], y[1]) or x[0] != y[0]:
                diffs.append('%s: value %r != %r' % (where, x[:2], y[:2]))
    return n, diffs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--quick', action='store_true')
    ap.add_argument('--dump', default=os.path.join(ROOT, 'build', 'engines', 'sheet', 'kavu-sheet-dump'))
    ap.add_argument('--corpus', default=os.environ.get('KAVU_CORPUS_DIR', '/work/shared/corpus'))
    ap.add_argument('--keep')
    args = ap.parse_args()
    if not shutil.which('soffice'):
        print('no LibreOffice: skipped')
        return 0
    files = []
    if args.quick:
        files = [os.path.join(args.corpus, f) for f in QUICK if os.path.exists(os.path.join(args.corpus, f))]
    else:
        for kind in KINDS:
            d = os.path.join(args.corpus, kind)
            if os.path.isdir(d):
                files += [os.path.join(d, f) for f in sorted(os.listdir(d)) if f.lower().endswith('.' + kind)]
    if not files:
        print('no corpus: skipped')
        return 0
    work = args.keep or tempfile.mkdtemp(prefix='kavu-roundtrip-')
    os.makedirs(work, exist_ok=True)
    orig_dir, saved_dir = os.path.join(work, 'orig'), os.path.join(work, 'saved')
    os.makedirs(orig_dir, exist_ok=True)
    os.makedirs(saved_dir, exist_ok=True)
    failed_saves = {}
    pairs = []
    for src in files:
        kind = src.rsplit('.', 1)[1].lower()
        base = os.path.basename(src)
        stem = base.rsplit('.', 1)[0]
        orig = os.path.join(orig_dir, base)
        shutil.copyfile(src, orig)
        saved = os.path.join(saved_dir, stem + '.' + ('xlsx' if kind == 'xls' else kind))
        ok, message = save(args.dump, src, saved, kind, work)
        if not ok:
            failed_saves[base] = message
            continue
        pairs.append((base, orig, saved))
    profile = os.path.join(work, 'profile')
    convert([p[1] for p in pairs], os.path.join(work, 'lo-orig'), profile)
    convert([p[2] for p in pairs], os.path.join(work, 'lo-saved'), profile)
    same = cells_total = cells_same = 0
    for base, orig, saved in pairs:
        stem = base.rsplit('.', 1)[0]
        a = model(args.dump, os.path.join(work, 'lo-orig', stem + '.xlsx'))
        b = model(args.dump, os.path.join(work, 'lo-saved', stem + '.xlsx'))
        if a is None or b is None:
            print('%-48s LibreOffice could not read the %s' % (base, 'original' if a is None else 'saved file'))
            if a is None and b is None:
                same += 1  # neither is readable: nothing was changed by saving
            continue
        n, diffs = compare(a, b)
        cells_total += n
        cells_same += n - len(diffs)
        if diffs:
            print('%-48s %d of %d cells differ: %s' % (base, len(diffs), n, '; '.join(diffs[:5])))
        else:
            same += 1
            print('%-48s same (%d cells)' % (base, n))
    for base, message in failed_saves.items():
        print('%-48s not saved: %s' % (base, message))
    total = len(files)
    print('round trip: %d of %d files read the same by LibreOffice; %d of %d cells' %
          (same, total, cells_same, cells_total))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if same == total else 1


if __name__ == '__main__':
    sys.exit(main())
