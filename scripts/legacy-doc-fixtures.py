#!/usr/bin/env python3
"""Makes the Word 97-2003 fixtures of the legacy converter's tests: small DOCX files written here
by hand, saved as .doc by LibreOffice headless (a test tool only), so that the binary files come
from a real writer of the format.

usage: legacy-doc-fixtures.py [--out DIR]   (default: engines/legacy/doc/test/fixtures)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType='
    '"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
NAMESPACES = (
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"')


def docx(path, body):
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           f'<w:document {NAMESPACES}><w:body>{body}<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>'
           '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" '
           'w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>')
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', RELS)
        z.writestr('word/document.xml', doc)


def run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


ANN = 'w:author="Ann Author" w:date="2024-03-01T10:00:00Z"'
BOB = 'w:author="Bob Builder" w:date="2024-03-02T11:30:00Z"'


def ins(text, rid, who=ANN):
    return f'<w:ins w:id="{rid}" {who}>{run(text)}</w:ins>'


def dele(text, rid, who=BOB):
    return (f'<w:del w:id="{rid}" {who}><w:r><w:delText xml:space="preserve">{text}</w:delText>'
            '</w:r></w:del>')


def para(*runs, ppr=''):
    return f'<w:p>{ppr}{"".join(runs)}</w:p>'


def cell(*paras):
    return f'<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{"".join(paras)}</w:tc>'


TRACKED = ''.join([
    para(run('Kept start '), ins('inserted words ', 1), dele('deleted words ', 2), run('kept end.')),
    para(run('Second paragraph '), dele('gone', 3, ANN), ins('new', 4, BOB), run(' text.')),
    # The mark of this paragraph is deleted: accepting joins it to the next one.
    para(run('Joined '), ppr=f'<w:pPr><w:rPr><w:del w:id="5" {BOB}/></w:rPr></w:pPr>'),
    para(run('with the next.')),
    '<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
    '<w:gridCol w:w="3000"/></w:tblGrid><w:tr>'
    + cell(para(run('Cell '), ins('added', 6))) + cell(para(dele('Removed', 7), run(' cell')))
    + '</w:tr></w:tbl>',
    para(run('Third unchanged.')),
])

TEXT_BOX = ''.join([
    para(run('Before the box.')),
    para(run('Anchor here '),
         '<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="114300" distR="114300" '
         'simplePos="0" relativeHeight="2" behindDoc="0" locked="0" layoutInCell="1" '
         'allowOverlap="1"><wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column">'
         '<wp:posOffset>914400</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph">'
         '<wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="2286000" cy="914400"/>'
         '<wp:effectExtent l="0" t="0" r="0" b="0"/><wp:wrapSquare wrapText="bothSides"/>'
         '<wp:docPr id="1" name="Text Box 1"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData '
         'uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp>'
         '<wps:cNvSpPr txBox="1"/><wps:spPr><a:xfrm><a:off x="0" y="0"/>'
         '<a:ext cx="2286000" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>'
         '</wps:spPr><wps:txbx><w:txbxContent>'
         + para(run('Boxed first line')) + para(run('Boxed '), '<w:r><w:rPr><w:b/></w:rPr>'
                                                '<w:t>second</w:t></w:r>', run(' line'))
         + '</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>'
         '</wp:anchor></w:drawing></w:r>', run('after anchor.')),
    para(run('After the box.')),
])

FIXTURES = {'tracked-changes': TRACKED, 'text-box': TEXT_BOX}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', default=os.path.join(ROOT, 'engines', 'legacy', 'doc', 'test', 'fixtures'))
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='kavu-doc-fixtures-')
    try:
        sources = []
        for name, body in FIXTURES.items():
            sources.append(os.path.join(work, name + '.docx'))
            docx(sources[-1], body)
        subprocess.run(['soffice', f'-env:UserInstallation=file://{work}/profile', '--headless',
                        '--norestore', '--convert-to', 'doc', '--outdir', args.out, *sources],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=True)
        missing = [n for n in FIXTURES if not os.path.exists(os.path.join(args.out, n + '.doc'))]
        if missing:
            print('LibreOffice did not write: ' + ', '.join(missing), file=sys.stderr)
            return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
