#!/usr/bin/env python3
"""Slide counts and the text of every slide, ours against LibreOffice's, for the corpus.

For each presentation (pptx, ppt through the legacy converter, odp) the presentation engine's
model (kavu-slides-tool) gives the slides and their text; LibreOffice (headless) converts the same
file to ODP, whose pages give its slides and text. Text is compared per slide without white space
and without fields (dates, slide numbers), as characters in order: a file passes when the slide
counts agree and at least --min (default 99 %) of the characters match.

  scripts/slides-corpus-compare.py --tool build/engines/slides/kavu-slides-tool \
      --converter build/engines/legacy/kavu-legacy-convert --corpus ../shared/corpus [--files a.pptx,b.ppt]

Also, with --roundtrip, each pptx saved unchanged and with one edit (the first slide's first
text shape gets a marker paragraph) must read back in LibreOffice with the same slides and text
(plus the marker).

With --odp-export, each file is also exported as ODP by the engine: LibreOffice must read the
export with the same slides and text as the original, and the engine must read it back with the
same slides and text as it showed.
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
import zipfile
import xml.etree.ElementTree as ET

NS = {
    'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'presentation': 'urn:oasis:names:tc:opendocument:xmlns:presentation:1.0',
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
}
FIELDS = {f'{{{NS["text"]}}}{n}' for n in ('date', 'time', 'page-number', 'page-count', 'slide-name')}
FIELD_TAGS = {f'{{{NS["presentation"]}}}{n}' for n in ('date-time', 'footer', 'header')}
MARK = 'KAVU 확인 문단'
args_min = 0.99
# Names and descriptions of pictures are not slide text.
SVG = 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0'


def squash(s):
    return re.sub(r'\s+', '', s)


def lo_text(el):
    """Text of an element without fields, speaker notes, comments and picture names."""
    if (el.tag in FIELDS or el.tag in FIELD_TAGS or el.tag in (f'{{{NS["presentation"]}}}notes', f'{{{NS["office"]}}}annotation',
                                                                   '{http://openoffice.org/2009/office}annotation')
            or el.tag.startswith(f'{{{SVG}}}')):
        return el.tail or ''
    out = el.text or ''
    for c in el:
        out += lo_text(c)
    return out + (el.tail or '')


# One LibreOffice profile for the whole run: making a new one costs each conversion many seconds.
PROFILE = None


def libreoffice_slides(path, work):
    out = os.path.join(work, 'lo')
    os.makedirs(out, exist_ok=True)
    profile = 'file://' + (PROFILE or os.path.join(work, 'profile'))
    subprocess.run(['soffice', f'-env:UserInstallation={profile}', '--headless', '--convert-to', 'odp',
                    '--outdir', out, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)
    odp = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + '.odp')
    root = ET.fromstring(zipfile.ZipFile(odp).read('content.xml'))
    pages = root.iter(f'{{{NS["draw"]}}}page')
    return [squash(lo_text(p)) for p in pages]


def para_text(p):
    return ''.join('' if r.get('br') else ('' if r.get('field') else r.get('t', '')) for r in p.get('runs', []))


def shape_text(s):
    out = ''
    if s.get('text'):
        out += ''.join(para_text(p) for p in s['text']['paras'])
    for row in s.get('rows', []):
        for c in row['cells']:
            if c.get('text'):
                out += ''.join(para_text(p) for p in c['text']['paras'])
    for c in s.get('children', []):
        out += shape_text(c)
    return out


def our_slides(tool, path):
    r = subprocess.run([tool, 'model', path], capture_output=True, check=True, timeout=300)
    model = json.loads(r.stdout)
    return [squash(''.join(shape_text(s) for s in slide['shapes'])) for slide in model['slides']], model


def as_pptx(path, converter, work):
    ext = path.rsplit('.', 1)[-1].lower()
    if ext in ('pptx', 'odp', 'otp'):
        # OpenDocument presentations are converted by the engine itself as it opens them.
        return path
    if ext in ('ppt', 'pps', 'pot'):
        out = os.path.join(work, 'converted.pptx')
        subprocess.run([converter, '--best-effort', path, out], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        return out
    return None


def matched(ours, theirs):
    total = max(len(ours), len(theirs))
    if not total:
        return 0, 0
    m = difflib.SequenceMatcher(None, ours, theirs, autojunk=False)
    return sum(b.size for b in m.get_matching_blocks()), total


def compare(path, args, work):
    name = os.path.basename(path)
    lo = libreoffice_slides(path, work)
    pptx = as_pptx(path, args.converter, work)
    if pptx is None:
        return {'file': name, 'ok': False, 'reason': 'not opened by the engine', 'lo_slides': len(lo)}
    ours, model = our_slides(args.tool, pptx)
    # LibreOffice gives a presentation without slides one empty page.
    if not ours and lo == ['']:
        lo = []
    good = total = 0
    for a, b in zip(ours, lo):
        g, t = matched(a, b)
        good += g
        total += t
    for extra in ours[len(lo):] + lo[len(ours):]:
        total += len(extra)
    share = 1.0 if not total else good / total
    row = {'file': name, 'slides': len(ours), 'lo_slides': len(lo), 'chars': total, 'matched': good,
           'share': round(share, 4), 'ok': len(ours) == len(lo) and share >= args.min}
    if args.odp_export:
        row['odp_export'] = odp_export(pptx, lo, ours, args, work)
        row['ok'] = row['ok'] and row['odp_export'] == 'ok'
    if args.roundtrip and pptx.endswith('.pptx'):
        row['roundtrip'] = roundtrip(pptx, lo, model, args, work)
        row['ok'] = row['ok'] and row['roundtrip'] == 'ok'
    return row


def roundtrip(pptx, lo_before, model, args, work):
    edits = {}
    target = None
    for s in model['slides'][0]['shapes'] if model['slides'] else []:
        if s.get('text') and s['kind'] == 'sp':
            target = s
            break
    results = []
    for label, e in (('unchanged', {}), ('edited', None)):
        if e is None:
            if target is None:
                continue
            paras = [para_text(p) if not any(r.get('field') for r in p['runs']) else para_text(p) for p in target['text']['paras']]
            e = {'shapes': [{'slide': model['slides'][0]['part'], 'id': target['id'], 'paras': paras + [MARK]}]}
        edits_file = os.path.join(work, f'{label}.json')
        with open(edits_file, 'w', encoding='utf-8') as f:
            json.dump(e, f, ensure_ascii=False)
        out = os.path.join(work, f'{label}.pptx')
        subprocess.run([args.tool, 'save', pptx, edits_file, out], check=True, timeout=300)
        back = libreoffice_slides(out, os.path.join(work, label))
        if not lo_before and back == ['']:
            back = []
        want = list(lo_before)
        if label == 'edited' and want:
            want[0] = None
        if len(back) != len(lo_before):
            results.append(f'{label}: {len(back)} slides, not {len(lo_before)}')
            continue
        for i, (a, b) in enumerate(zip(back, lo_before)):
            if label == 'edited' and i == 0:
                if squash(MARK) not in a or matched(a.replace(squash(MARK), ''), b)[0] < 0.99 * len(b):
                    results.append(f'{label}: slide 1 lacks the edit or lost text')
            elif a != b:
                results.append(f'{label}: slide {i + 1} text differs')
    return 'ok' if not results else '; '.join(results)


def text_differences(label, got, want):
    if len(got) != len(want):
        return [f'{label}: {len(got)} slides, not {len(want)}']
    out = []
    for i, (a, b) in enumerate(zip(got, want)):
        good, total = matched(a, b)
        if good < args_min * total:
            out.append(f'{label}: slide {i + 1} text differs')
    return out


def odp_export(path, lo_before, ours, args, work):
    edits_file = os.path.join(work, 'odp.json')
    with open(edits_file, 'w', encoding='utf-8') as f:
        json.dump({'format': 'odp'}, f)
    out = os.path.join(work, 'export.odp')
    subprocess.run([args.tool, 'save', path, edits_file, out], check=True, timeout=300)
    back = libreoffice_slides(out, os.path.join(work, 'odp-export'))
    if not lo_before and back == ['']:
        back = []
    again, _ = our_slides(args.tool, out)
    problems = text_differences('LibreOffice', back, lo_before) + text_differences('engine', again, ours)
    return 'ok' if not problems else '; '.join(problems)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    ap.add_argument('--converter', required=True)
    ap.add_argument('--corpus', required=True)
    ap.add_argument('--files', default='')
    ap.add_argument('--min', type=float, default=0.99)
    ap.add_argument('--roundtrip', action='store_true')
    ap.add_argument('--json', default='')
    ap.add_argument('--odp-export', action='store_true')
    args = ap.parse_args()
    global args_min
    args_min = args.min
    if not shutil.which('soffice'):
        print('soffice is not installed', file=sys.stderr)
        return 2
    files = []
    for fmt in ('pptx', 'ppt', 'odp'):
        d = os.path.join(args.corpus, fmt)
        if os.path.isdir(d):
            files += [os.path.join(d, f) for f in sorted(os.listdir(d))]
    if args.files:
        wanted = set(args.files.split(','))
        files = [f for f in files if os.path.basename(f) in wanted]
    rows = []
    global PROFILE
    profile_dir = tempfile.TemporaryDirectory()
    PROFILE = profile_dir.name
    for f in files:
        with tempfile.TemporaryDirectory() as work:
            try:
                row = compare(f, args, work)
            except Exception as e:  # a tool that failed is a failed file, with its reason
                row = {'file': os.path.basename(f), 'ok': False, 'reason': str(e)}
        rows.append(row)
        print(json.dumps(row, ensure_ascii=False), flush=True)
    chars = sum(r.get('chars', 0) for r in rows)
    good = sum(r.get('matched', 0) for r in rows)
    summary = {'files': len(rows), 'passed': sum(r['ok'] for r in rows), 'chars': chars,
               'share': round(good / chars, 4) if chars else None}
    print(json.dumps(summary))
    if args.json:
        with open(args.json, 'w', encoding='utf-8') as f:
            json.dump({'files': rows, 'summary': summary}, f, ensure_ascii=False, indent=1)
    return 0 if all(r['ok'] for r in rows) else 1


if __name__ == '__main__':
    sys.exit(main())
