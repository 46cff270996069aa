// The grid's charts: the shared chart drawing with the workbook's number formats.
import { drawChart as draw } from '../../../lib/charts/charts.js';
import { formatValue } from './numfmt.js';

export { niceStep, valueScale } from '../../../lib/charts/charts.js';

export function drawChart(ctx, chart, box, data, z) {
  draw(ctx, chart, box, data, z, (v, code) => formatValue(v, code).text);
}
