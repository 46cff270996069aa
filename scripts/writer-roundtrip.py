#!/usr/bin/env python3
"""Saves each corpus docx/dotx back through the Word engine, unchanged and after one edit (text
typed at the end of its first paragraph, as the editor sends it), and checks with LibreOffice
(headless, a test tool only) that each saved file reads with the same text (plus the edit) and
the same number of tables and pictures as the original.

usage: writer-roundtrip.py --tool build/engines/word/kavu-word-roundtrip [--corpus DIR]
                           [--files a.docx,b.dotx]
Exits 1 when a file fails to save or a saved file reads differently.
"""
import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# LibreOffice's conversion and the text normalisation are the corpus measure's own.
_spec = importlib.util.spec_from_file_location('writer_corpus', os.path.join(ROOT, 'scripts', 'writer-corpus.py'))
_corpus = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_corpus)
soffice, normalise = _corpus.soffice, _corpus.normalise
KINDS = ('docx', 'dotx')
EDIT = ' KAVU 편집 확인'


def reading(folder, stem):
    """LibreOffice's reading of one file: its text, and its tables and pictures (from the flat
    OpenDocument it writes)."""
    txt = os.path.join(folder, stem + '.txt')
    fodt = os.path.join(folder, stem + '.fodt')
    if not os.path.exists(txt) or not os.path.exists(fodt):
        return None
    with open(txt, encoding='utf-8', errors='replace') as f:
        text = normalise(f.read())
    with open(fodt, encoding='utf-8', errors='replace') as f:
        xml = f.read()
    return {'text': text, 'tables': len(re.findall(r'<table:table ', xml)),
            'pictures': len(re.findall(r'<draw:image[ >/]', xml))}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    ap.add_argument('--corpus', default=os.path.join(ROOT, '..', 'shared', 'corpus'))
    ap.add_argument('--files')
    args = ap.parse_args()
    corpus = os.path.abspath(args.corpus if os.path.isdir(args.corpus) else '/work/shared/corpus')
    wanted = set(args.files.split(',')) if args.files else None
    files = []
    for kind in KINDS:
        d = os.path.join(corpus, kind)
        if os.path.isdir(d):
            files += [os.path.join(d, n) for n in sorted(os.listdir(d)) if wanted is None or n in wanted]
    if not files:
        print('no files to check')
        return 1
    work = tempfile.mkdtemp(prefix='kavu-writer-roundtrip-')
    failed = []
    try:
        made = {'original': [], 'unchanged': [], 'edited': []}
        for i, path in enumerate(files):
            # Every variant under one short name of its own (LibreOffice writes by stem).
            stem = f'f{i:03d}'
            ext = os.path.splitext(path)[1]
            orig = os.path.join(work, 'original', stem + ext)
            os.makedirs(os.path.dirname(orig), exist_ok=True)
            shutil.copyfile(path, orig)
            made['original'].append(orig)
            for variant, extra in (('unchanged', []), ('edited', [EDIT])):
                out = os.path.join(work, variant, stem + ext)
                os.makedirs(os.path.dirname(out), exist_ok=True)
                r = subprocess.run([args.tool, orig, out, *extra], capture_output=True, text=True, check=False)
                if r.returncode != 0:
                    failed.append(f'{os.path.basename(path)}: {variant} save failed: {r.stderr.strip()}')
                    continue
                made[variant].append(out)
        profile = os.path.join(work, 'profile')
        for variant, paths in made.items():
            for target in ('txt:Text (encoded):UTF8', 'fodt'):
                soffice(profile, target, os.path.join(work, 'read', variant), paths)
        print(f'{"file":52} {"text":>6} {"+edit":>6} {"tables":>9} {"pictures":>9}')
        for i, path in enumerate(files):
            stem = f'f{i:03d}'
            name = os.path.basename(path)
            base = reading(os.path.join(work, 'read', 'original'), stem)
            same = reading(os.path.join(work, 'read', 'unchanged'), stem)
            edit = reading(os.path.join(work, 'read', 'edited'), stem)
            if base is None:
                print(f'{name:52} LibreOffice could not read the original; skipped')
                continue
            if same is None or edit is None:
                failed.append(f'{name}: LibreOffice could not read a saved copy')
                continue
            text_ok = same['text'] == base['text']
            # The edit stands once in the edited text, and taking it out gives the original's.
            edit_ok = edit['text'].count(normalise(EDIT)) == base['text'].count(normalise(EDIT)) + 1 and \
                normalise(edit['text'].replace(normalise(EDIT), '', 1)) == normalise(base['text'])
            counts = all(v['tables'] == base['tables'] and v['pictures'] == base['pictures'] for v in (same, edit))
            print(f'{name[:52]:52} {"same" if text_ok else "DIFF":>6} {"ok" if edit_ok else "DIFF":>6} '
                  f'{base["tables"]:>4}/{same["tables"]}/{edit["tables"]} {base["pictures"]:>4}/{same["pictures"]}/{edit["pictures"]}')
            if not text_ok:
                failed.append(f'{name}: the unchanged save reads with other text')
            if not edit_ok:
                failed.append(f'{name}: the edited save does not read as the original plus the edit')
            if not counts:
                failed.append(f'{name}: tables or pictures differ after saving')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failed:
        print('FAIL', f)
    print(f'{len(files) - len(failed)} of {len(files)} without a fault' if failed else f'all {len(files)} files read the same after saving')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
