// Writes to standard output the 100,000-line Markdown document of the Markdown editor's own
// benchmark (web/editors-src/md/bench/bench.mjs), so that the figures of both compare.
const LINES = 100000;
const out = [];
for (let n = 1; out.length < LINES; n++) {
  out.push(`## Section ${n}`, '', `Paragraph ${n} with **bold**, *italic*, \`code\` and a [link](https://example.com/${n}).`,
    'A second line of the same paragraph that runs on for a while to wrap in narrow windows.', '',
    `- item ${n}.1`, `- item ${n}.2`, `  - nested ${n}`, '', '```js', `const v${n} = ${n};`, '```', '',
    '| a | b |', '| - | - |', `| ${n} | ${n * 2} |`, '');
}
process.stdout.write(out.slice(0, LINES).join('\n') + '\n');
