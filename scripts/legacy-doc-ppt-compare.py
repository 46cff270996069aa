#!/usr/bin/env python3
"""Compares the legacy converter's DOCX and PPTX output with the original DOC and PPT as
LibreOffice reads both (headless, a test tool only), and times both conversions.

DOC: LibreOffice turns the original and our DOCX into plain text; after white-space
normalisation the share of the original's characters found in order in ours must reach
--min-text, and both must hold the same number of tables (w:tbl in LibreOffice's DOCX of the
original and in ours). Tracked changes and text boxes: LibreOffice turns the original and our
DOCX into DOCX, and the text of each with every change accepted, and with every change
rejected, text boxes included (after the body: where a floating box sits among its
paragraph's characters does not show), must match for --min-text of its characters both ways
(what ours lacks and what ours has too much).
PPT: LibreOffice turns the original and our PPTX into PPTX; both must have the same number of
slides and each slide's text (a:t, date and time fields left out since they show the clock at
conversion) must match for --min-text of its characters. Going through LibreOffice also shows
that our output opens there.

usage: legacy-doc-ppt-compare.py [--converter PATH] [--corpus DIR] [--files a.doc,b.ppt]
                                 [--min-text PCT] [--runs N] [--fixtures]
Exits 1 when a file fails to convert, a count differs or a share falls below its minimum.
"""
import argparse
import difflib
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def soffice(profile, target, outdir, files):
    os.makedirs(outdir, exist_ok=True)
    start = time.perf_counter()
    subprocess.run(['soffice', f'-env:UserInstallation=file://{profile}', '--headless', '--norestore',
                    '--convert-to', target, '--outdir', outdir, *files],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900, check=False)
    return time.perf_counter() - start


def normalise(text):
    return ' '.join(text.split())


def share(ref, ours):
    """Share of ref's characters that ours has in the same order (100 when both are empty)."""
    if not ref:
        return 100.0 if not ours else 0.0
    sm = difflib.SequenceMatcher(None, ref, ours, autojunk=False)
    return 100.0 * sum(b.size for b in sm.get_matching_blocks()) / len(ref)


def read_text(path):
    try:
        with open(path, encoding='utf-8-sig') as f:
            return normalise(f.read())
    except OSError:
        return None


def revision_views(docx):
    """The document's text with all changes accepted and with all rejected, text boxes included
    (each once: the fallback copy of a drawing is left out)."""
    with zipfile.ZipFile(docx) as z:
        xml = z.read('word/document.xml').decode('utf-8')
    xml = re.sub(r'<mc:Fallback>.*?</mc:Fallback>', '', xml, flags=re.S)
    xml = re.sub(r'</w:p>', ' </w:p>', xml)

    def text(x):
        return normalise(''.join(re.findall(r'<w:(?:t|delText)(?: [^>]*)?>([^<]*)</w:(?:t|delText)>', x)))

    def view(x):
        # Where a floating box sits among its paragraph's text does not show: boxes come last.
        boxes = sorted(text(b) for b in re.findall(r'<w:txbxContent>.*?</w:txbxContent>', x, flags=re.S))
        return normalise(text(re.sub(r'<w:txbxContent>.*?</w:txbxContent>', '', x, flags=re.S)) + ' ' +
                         ' '.join(boxes))
    accepted = re.sub(r'<w:del (?:[^>/]*)>.*?</w:del>', '', xml, flags=re.S)
    rejected = re.sub(r'<w:ins (?:[^>/]*)>.*?</w:ins>', '', xml, flags=re.S)
    return view(accepted), view(rejected)


def count_tables(docx):
    with zipfile.ZipFile(docx) as z:
        return len(re.findall(r'<w:tbl>', z.read('word/document.xml').decode('utf-8')))


def slide_texts(pptx):
    with zipfile.ZipFile(pptx) as z:
        pres = z.read('ppt/presentation.xml').decode('utf-8')
        rels = z.read('ppt/_rels/presentation.xml.rels').decode('utf-8')
        targets = {}
        for rel in re.findall(r'<Relationship [^>]*/>', rels):
            rid = re.search(r'Id="([^"]+)"', rel).group(1)
            targets[rid] = re.search(r'Target="([^"]+)"', rel).group(1)
        out = []
        for rid in re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', pres):
            xml = z.read('ppt/' + targets[rid].lstrip('/').removeprefix('ppt/')).decode('utf-8')
            xml = re.sub(r'<a:fld [^>]*type="datetime[^"]*".*?</a:fld>', '', xml, flags=re.S)
            paras = [''.join(re.findall(r'<a:t(?: [^>]*)?>([^<]*)</a:t>', p))
                     for p in re.findall(r'<a:p>.*?</a:p>', xml, flags=re.S)]
            out.append(normalise(' '.join(paras)))
        return out


def convert(converter, src, dst, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        r = subprocess.run([converter, '--best-effort', src, dst], capture_output=True, text=True,
                           timeout=120)
        times.append(time.perf_counter() - start)
        if r.returncode != 0 or not os.path.exists(dst):
            return None, (r.stderr or r.stdout).strip()
    return statistics.median(times), ''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--converter', default=os.environ.get(
        'KAVU_LEGACY_CONVERT', os.path.join(ROOT, 'build', 'engines', 'legacy', 'kavu-legacy-convert')))
    ap.add_argument('--corpus', default=os.environ.get(
        'KAVU_CORPUS_DIR', os.path.join(ROOT, '..', '..', 'shared', 'corpus')))
    ap.add_argument('--files', default='')
    ap.add_argument('--min-text', type=float, default=98.0)
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--fixtures', action='store_true',
                    help="also compare the converter's own DOC fixtures (tracked changes, text boxes)")
    args = ap.parse_args()

    files = sorted(glob.glob(os.path.join(args.corpus, 'doc', '*.doc')) +
                   glob.glob(os.path.join(args.corpus, 'ppt', '*.ppt')))
    if args.fixtures:
        files += sorted(glob.glob(os.path.join(ROOT, 'engines', 'legacy', 'doc', 'test', 'fixtures', '*.doc')))
    if args.files:
        wanted = set(args.files.split(','))
        files = [f for f in files if os.path.basename(f) in wanted]
    if not files:
        print('no DOC or PPT files found', file=sys.stderr)
        return 1

    work = tempfile.mkdtemp(prefix='kavu-doc-ppt-')
    profile = os.path.join(work, 'profile')
    failures = 0
    rows = []
    try:
        for src in files:
            base, ext = os.path.splitext(os.path.basename(src))
            kind = ext[1:].lower()
            ours = os.path.join(work, 'ours', base + '.' + kind + 'x')
            os.makedirs(os.path.dirname(ours), exist_ok=True)
            ours_s, err = convert(args.converter, src, ours, args.runs)
            # LibreOffice's own time for the same conversion, measured now, in the same run.
            lo_s = soffice(profile, kind + 'x', os.path.join(work, 'lo-bench'), [src])
            if ours_s is None:
                print(f'{base}{ext}: conversion failed: {err}')
                failures += 1
                continue
            ref_dir, back_dir = os.path.join(work, 'ref'), os.path.join(work, 'back')
            if kind == 'doc':
                soffice(profile, 'txt:Text (encoded):UTF8', ref_dir, [src])
                soffice(profile, 'txt:Text (encoded):UTF8', back_dir, [ours])
                ref = read_text(os.path.join(ref_dir, base + '.txt'))
                got = read_text(os.path.join(back_dir, base + '.txt'))
                if got is None:
                    print(f'{base}{ext}: LibreOffice could not open our DOCX')
                    failures += 1
                    continue
                pct = share(ref or '', got)
                ref_docx = os.path.join(work, 'lo-bench', base + '.docx')
                ref_tables = count_tables(ref_docx)
                our_tables = count_tables(ours)
                soffice(profile, 'docx', back_dir, [ours])
                # Both ways: text that should be gone (deleted, or never inserted) counts too.
                views = [min(share(r, g), share(g, r)) for r, g in
                         zip(revision_views(ref_docx),
                             revision_views(os.path.join(back_dir, base + '.docx')))]
                ok = pct >= args.min_text and ref_tables == our_tables and min(views) >= args.min_text
                detail = (f'text {pct:6.2f}%  tables {our_tables}/{ref_tables}  '
                          f'accepted {views[0]:6.2f}%  rejected {views[1]:6.2f}%')
            else:
                soffice(profile, 'pptx', back_dir, [ours])
                ref = slide_texts(os.path.join(work, 'lo-bench', base + '.pptx'))
                back = os.path.join(back_dir, base + '.pptx')
                if not os.path.exists(back):
                    print(f'{base}{ext}: LibreOffice could not open our PPTX')
                    failures += 1
                    continue
                got = slide_texts(back)
                shares = [share(r, got[i] if i < len(got) else '') for i, r in enumerate(ref)]
                worst = min(shares) if shares else 100.0
                ok = len(ref) == len(got) and worst >= args.min_text
                detail = f'slides {len(got)}/{len(ref)}  worst slide text {worst:6.2f}%'
            failures += 0 if ok else 1
            rows.append((base + ext, ours_s, lo_s))
            print(f'{base + ext:42} {"ok  " if ok else "FAIL"} {detail}')
        print()
        print(f'{"conversion time":42} {"ours":>9} {"LibreOffice":>12} {"LO / ours":>10}')
        for name, ours_s, lo_s in rows:
            print(f'{name:42} {ours_s * 1000:7.1f}ms {lo_s * 1000:10.1f}ms {lo_s / ours_s:9.1f}x')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
