#!/usr/bin/env python3
"""Makes the Word 97-2003 fixtures of the legacy converter's tests: small DOCX and ODT files
written here by hand, saved as .doc by LibreOffice headless (a test tool only), so that the
binary files come from a real writer of the format.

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
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')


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

# A text frame with two paragraphs, anchored mid-paragraph. Written as OpenDocument: LibreOffice
# saves its own frames as one Word text box shape, where a DOCX text box becomes two shapes.
TEXT_BOX = (
    '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3">'
    '<office:automatic-styles><style:style style:name="T1" style:family="text">'
    '<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>'
    '<office:body><office:text><text:p>Before the box.</text:p><text:p>Anchor here '
    '<draw:frame draw:name="Frame1" text:anchor-type="paragraph" svg:x="1in" svg:y="0in" '
    'svg:width="2.5in" svg:height="1in" draw:z-index="0"><draw:text-box>'
    '<text:p>Boxed first line</text:p><text:p>Boxed <text:span text:style-name="T1">second</text:span>'
    ' line</text:p></draw:text-box></draw:frame>after anchor.</text:p><text:p>After the box.</text:p>'
    '</office:text></office:body></office:document-content>')


ODF_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"')

# A text frame in the page header, beside the header's own text.
HEADER_TEXT_BOX = (
    f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {ODF_NAMESPACES} '
    'office:version="1.3"><office:body><office:text><text:p>Body text.</text:p></office:text>'
    '</office:body></office:document-content>',
    f'<?xml version="1.0" encoding="UTF-8"?><office:document-styles {ODF_NAMESPACES} '
    'office:version="1.3"><office:automatic-styles><style:page-layout style:name="pm1">'
    '<style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"/><style:header-style>'
    '<style:header-footer-properties fo:min-height="1cm"/></style:header-style></style:page-layout>'
    '</office:automatic-styles><office:master-styles><style:master-page style:name="Standard" '
    'style:page-layout-name="pm1"><style:header><text:p>Header line <draw:frame draw:name="HFrame" '
    'text:anchor-type="paragraph" svg:x="8cm" svg:y="0cm" svg:width="5cm" svg:height="1cm" '
    'draw:z-index="0"><draw:text-box><text:p>Header box text</text:p></draw:text-box></draw:frame>'
    '</text:p></style:header></style:master-page></office:master-styles></office:document-styles>')


def odt(path, parts):
    content, styles = parts if isinstance(parts, tuple) else (parts, None)
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
        z.writestr('content.xml', content)
        if styles:
            z.writestr('styles.xml', styles)
        z.writestr('META-INF/manifest.xml',
                   '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest='
                   '"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                   '<manifest:file-entry manifest:full-path="/" manifest:media-type='
                   '"application/vnd.oasis.opendocument.text"/><manifest:file-entry '
                   'manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   + ('<manifest:file-entry manifest:full-path="styles.xml" '
                      'manifest:media-type="text/xml"/>' if styles else '')
                   + '</manifest:manifest>')


# A run made bold with tracking on: the change of formatting alone.
FORMAT_CHANGE = para(run('Plain '), '<w:r><w:rPr><w:b/><w:rPrChange w:id="9" '
                     f'{ANN}><w:rPr/></w:rPrChange></w:rPr><w:t>bolded</w:t></w:r>')

FIXTURES = {'tracked-changes': ('docx', docx, TRACKED), 'text-box': ('odt', odt, TEXT_BOX),
            'header-text-box': ('odt', odt, HEADER_TEXT_BOX),
            'format-change': ('docx', docx, FORMAT_CHANGE)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', default=os.path.join(ROOT, 'engines', 'legacy', 'doc', 'test', 'fixtures'))
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='kavu-doc-fixtures-')
    try:
        sources = []
        for name, (ext, write, body) in FIXTURES.items():
            sources.append(os.path.join(work, name + '.' + ext))
            write(sources[-1], body)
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
