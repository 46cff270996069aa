#!/usr/bin/env python3
"""Measures the Word-processing engine against LibreOffice (headless, a test tool only) on the
corpus: for every docx/dotx (and doc, through the legacy converter; odt and rtf as the engine
converts them on opening) the share of LibreOffice's
text characters our text has (after white-space normalisation), the text after saving the file
back through the engine unchanged, and with --webroot the page count of our layout against the
page count of LibreOffice's PDF export.

usage: writer-corpus.py --tool build/engines/word/kavu-word-text [--converter kavu-legacy-convert]
                        [--corpus DIR] [--files a.docx,b.doc] [--webroot build/webroot]
                        [--min-text PCT] [--page-tolerance PCT] [--shots DIR]
With --shots (and --webroot) the first page of each file is written twice into DIR, as we lay it
out (<name>.png) and as LibreOffice's PDF export shows it (<name>.lo.png), to be looked at side by side.
Exits 1 when a file fails to open or a figure falls outside its bound.
"""
import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ('docx', 'dotx', 'doc', 'odt', 'rtf')
# Every kind's page count is compared: odt and rtf as the editor lays out its conversion of them.
PAGED = ('.docx', '.dotx', '.doc', '.odt', '.rtf')


def soffice(profile, target, outdir, files):
    os.makedirs(outdir, exist_ok=True)
    subprocess.run(['soffice', f'-env:UserInstallation=file://{profile}', '--headless', '--norestore',
                    '--convert-to', target, '--outdir', outdir, *files],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800, check=False)


def normalise(text):
    # Both sides' white space, bullets and field placeholders differ in form only.
    return re.sub(r'\s+', ' ', text.replace('\u00a0', ' ').replace('\u00ad', '').replace('\ufeff', '')).strip()


def text_share(ours, theirs):
    """Characters of LibreOffice's text found in ours, matched word by word in order."""
    a, b = normalise(ours).split(' '), normalise(theirs).split(' ')
    total = sum(len(w) for w in b)
    if total == 0:
        return 100.0
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    same = sum(sum(len(w) for w in b[m.b:m.b + m.size]) for m in matcher.get_matching_blocks())
    return 100.0 * same / total


def pdf_pages(path):
    out = subprocess.run(['pdfinfo', path], capture_output=True, text=True, check=False).stdout
    m = re.search(r'^Pages:\s+(\d+)', out, re.M)
    return int(m.group(1)) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    ap.add_argument('--converter')
    ap.add_argument('--corpus', default=os.path.join(ROOT, '..', 'shared', 'corpus'))
    ap.add_argument('--files')
    ap.add_argument('--webroot')
    ap.add_argument('--min-text', type=float, default=99.0)
    ap.add_argument('--page-tolerance', type=float, default=10.0)
    ap.add_argument('--shots')
    args = ap.parse_args()
    corpus = os.path.abspath(args.corpus if os.path.isdir(args.corpus) else '/work/shared/corpus')
    wanted = set(args.files.split(',')) if args.files else None
    files = []
    for kind in KINDS:
        d = os.path.join(corpus, kind)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if (wanted is None or name in wanted) and not (kind == 'doc' and not args.converter):
                files.append(os.path.join(d, name))
    if not files:
        print('no files to measure')
        return 1
    work = tempfile.mkdtemp(prefix='writer-corpus-')
    failed = 0
    try:
        profile = os.path.join(work, 'profile')
        # Our side: the docx the editor opens (a DOC through the legacy converter first).
        ours_docx = {}
        for f in files:
            base = os.path.basename(f)
            if f.endswith('.doc'):
                out = os.path.join(work, base + '.docx')
                r = subprocess.run([args.converter, '--best-effort', f, out], capture_output=True, check=False)
                if r.returncode != 0:
                    print(f'{base}: conversion failed: {r.stderr.decode(errors="replace").strip()}')
                    failed += 1
                    continue
                ours_docx[f] = out
            else:
                ours_docx[f] = f
        # LibreOffice reads the originals (a DOC as it is, not our conversion of it).
        soffice(profile, 'txt:Text (encoded):UTF8', os.path.join(work, 'lo-txt'), list(ours_docx))
        if args.webroot:
            soffice(profile, 'pdf', os.path.join(work, 'lo-pdf'), [f for f in ours_docx if f.endswith(PAGED)])
        pages = {}
        if args.webroot:
            shots = ['--shots', os.path.abspath(args.shots)] if args.shots else []
            if args.shots:
                os.makedirs(args.shots, exist_ok=True)
            r = subprocess.run(['node', os.path.join(ROOT, 'web', 'editors-src', 'writer', 'tools', 'pages.mjs'),
                                '--webroot', args.webroot, *shots, *[d for f, d in ours_docx.items() if f.endswith(PAGED)]], capture_output=True, text=True, check=False)
            if r.stderr:
                print(r.stderr.strip())
            if r.returncode != 0:
                return 1
            pages = json.loads(r.stdout)
        shares = []
        print(f'{"file":48} {"text %":>7} {"saved %":>7} {"pages":>9}')
        for f, docx in ours_docx.items():
            base = os.path.basename(f)
            stem = os.path.splitext(base)[0]
            lo_txt = os.path.join(work, 'lo-txt', stem + '.txt')
            r = subprocess.run([args.tool, docx, os.path.join(work, stem + '.saved.docx')], capture_output=True, check=False)
            if r.returncode != 0 or not os.path.exists(lo_txt):
                print(f'{base}: {"LibreOffice gave no text" if r.returncode == 0 else r.stderr.decode(errors="replace").strip()}')
                failed += 1
                continue
            ours = r.stdout.decode('utf-8', errors='replace')
            with open(lo_txt, encoding='utf-8-sig', errors='replace') as fh:
                theirs = fh.read()
            share = text_share(ours, theirs)
            saved = subprocess.run([args.tool, os.path.join(work, stem + '.saved.docx')], capture_output=True, check=False)
            saved_share = text_share(saved.stdout.decode('utf-8', errors='replace'), ours)
            shares.append(share)
            line = f'{base:48} {share:7.2f} {saved_share:7.2f}'
            bad = share < args.min_text or saved_share < 100.0
            if args.webroot and f.endswith(PAGED):
                lo_pdf = os.path.join(work, 'lo-pdf', stem + '.pdf')
                lo_pages = pdf_pages(lo_pdf)
                if args.shots and lo_pages:
                    # 96 dpi, as the editor draws a page at zoom 1.
                    subprocess.run(['pdftoppm', '-png', '-r', '96', '-f', '1', '-l', '1', '-singlefile', lo_pdf,
                                    os.path.join(args.shots, os.path.basename(docx) + '.lo')], check=False)
                mine = pages.get(docx)
                line += f' {mine}/{lo_pages}'
                if lo_pages and mine is not None and abs(mine - lo_pages) > max(1, lo_pages * args.page_tolerance / 100):
                    line += '  pages differ'
                    bad = True
            print(line + ('  FAIL' if bad else ''))
            failed += bad
        if shares:
            print(f'{len(shares)} files, text share mean {sum(shares) / len(shares):.2f} %, lowest {min(shares):.2f} %')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
