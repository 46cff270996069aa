// The sheet engine's readers of drawings, charts and page set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/chart.hpp"
#include "sheet/model_json.hpp"
#include "sheet/page_setup.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"
#include "sheet/styles.hpp"

namespace {

using namespace kavu;

const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRels + "/" + type + "\" Target=\"" + target +
         "\"/>";
}

std::string chart_space(const std::string& plot, const std::string& extra = "") {
  return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
         extra + "<c:plotArea>" + plot + "</c:plotArea></c:chart></c:chartSpace>";
}

// One sheet with a drawing of a picture in two cells, a picture in one cell and an absolute
// chart, and every page set-up element.
core::Bytes make_drawn_book() {
  core::ZipWriter z;
  z.add("_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.xml")));
  z.add("xl/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                           rel("rId2", "theme", "theme/theme1.xml")));
  z.add("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"" +
            kRels +
            "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  z.add(
      "xl/theme/theme1.xml",
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme name=\"t\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr "
      "val=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"111111\"/></a:dk2><a:lt2><a:srgbClr val=\"EEEEEE\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1><a:accent2><a:srgbClr "
      "val=\"00FF00\"/></a:accent2>"
      "<a:accent3><a:srgbClr val=\"0000FF\"/></a:accent3><a:accent4><a:srgbClr "
      "val=\"808080\"/></a:accent4>"
      "<a:accent5><a:srgbClr val=\"123456\"/></a:accent5><a:accent6><a:srgbClr "
      "val=\"654321\"/></a:accent6>"
      "</a:clrScheme></a:themeElements></a:theme>");
  z.add(
      "xl/worksheets/sheet1.xml",
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
          kRels +
          "\"><sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetData><row r=\"1\"><c "
          "r=\"A1\"><v>3</v></c></row></sheetData>"
          "<printOptions gridLines=\"1\" headings=\"1\" horizontalCentered=\"1\"/>"
          "<pageMargins left=\"0.25\" right=\"0.5\" top=\"1\" bottom=\"1.5\" header=\"0.2\" "
          "footer=\"0.1\"/>"
          "<pageSetup paperSize=\"9\" scale=\"80\" fitToWidth=\"2\" fitToHeight=\"0\" "
          "orientation=\"landscape\" r:id=\"rId9\"/>"
          "<drawing r:id=\"rId1\"/></worksheet>");
  z.add("xl/worksheets/_rels/sheet1.xml.rels",
        rels(rel("rId1", "drawing", "../drawings/drawing1.xml")));
  z.add(
      "xl/drawings/drawing1.xml",
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
          kRels +
          "\">"
          "<xdr:twoCellAnchor "
          "editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>9525</xdr:colOff>"
          "<xdr:row>2</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</"
          "xdr:col>"
          "<xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>95250</xdr:rowOff></xdr:to>"
          "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Logo\" descr=\"회사 "
          "로고\"/></xdr:nvPicPr>"
          "<xdr:blipFill><a:blip r:embed=\"rId2\"><a:extLst><a:ext><asvg:svgBlip "
          "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
          "r:embed=\"rId3\"/>"
          "</a:ext></a:extLst></a:blip></xdr:blipFill></xdr:pic><xdr:clientData/></"
          "xdr:twoCellAnchor>"
          "<xdr:oneCellAnchor><xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</"
          "xdr:row>"
          "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"952500\" cy=\"476250\"/><xdr:pic>"
          "<xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"Old\"/></xdr:nvPicPr><xdr:blipFill><a:blip "
          "r:embed=\"rId4\"/>"
          "</xdr:blipFill></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>"
          "<xdr:absoluteAnchor><xdr:pos x=\"100\" y=\"200\"/><xdr:ext cx=\"3000000\" "
          "cy=\"2000000\"/>"
          "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"4\" name=\"Chart "
          "1\"/></xdr:nvGraphicFramePr>"
          "<a:graphic><a:graphicData><c:chart "
          "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
          "r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></"
          "xdr:absoluteAnchor>"
          "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></"
          "xdr:from><xdr:to><xdr:col>1</xdr:col>"
          "<xdr:row>1</xdr:row></xdr:to><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"5\" "
          "name=\"Box\"/></xdr:nvSpPr></xdr:sp>"
          "</xdr:twoCellAnchor></xdr:wsDr>");
  z.add("xl/drawings/_rels/drawing1.xml.rels", rels(rel("rId1", "chart", "../charts/chart1.xml") +
                                                    rel("rId2", "image", "../media/image1.png") +
                                                    rel("rId3", "image", "../media/image2.svg") +
                                                    rel("rId4", "image", "../media/image3.emf")));
  z.add("xl/media/image1.png", std::string("\x89PNG", 4));
  z.add("xl/media/image2.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  z.add("xl/media/image3.emf", std::string("\x01\0\0\0", 4));
  z.add("xl/charts/chart1.xml",
        chart_space(
            "<c:pieChart><c:varyColors val=\"1\"/><c:ser><c:idx val=\"0\"/>"
            "<c:tx><c:strRef><c:f>S!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt "
            "idx=\"0\"><c:v>매출</c:v></c:pt></c:strCache></c:strRef></c:tx>"
            "<c:dPt><c:idx val=\"1\"/><c:spPr><a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod "
            "val=\"50000\"/></a:schemeClr></a:solidFill></c:spPr></c:dPt>"
            "<c:cat><c:strRef><c:f>S!$A$2:$A$4</c:f><c:strCache><c:ptCount val=\"3\"/><c:pt "
            "idx=\"0\"><c:v>가</c:v></c:pt>"
            "<c:pt idx=\"2\"><c:v>다</c:v></c:pt></c:strCache></c:strRef></c:cat>"
            "<c:val><c:numRef><c:f>S!$B$2:$B$4</c:f><c:numCache><c:formatCode>#,##0</"
            "c:formatCode><c:ptCount val=\"3\"/>"
            "<c:pt idx=\"0\"><c:v>10</c:v></c:pt><c:pt "
            "idx=\"1\"><c:v>20.5</c:v></c:pt></c:numCache></c:numRef></c:val>"
            "</c:ser><c:firstSliceAng val=\"90\"/></c:pieChart>",
            "<c:title><c:tx><c:rich><a:p><a:r><a:t>연간 "
            "</a:t></a:r><a:r><a:t>매출</a:t></a:r></a:p></c:rich></c:tx></c:title>") +
            "");
  return z.finish();
}

TEST(SheetDrawing, PicturesAndChartsAtTheirAnchorsWithThePageSetup) {
  auto bytes = make_drawn_book();
  core::Report report;
  auto book = sheet::read_workbook({bytes.data(), bytes.size()}, report);
  ASSERT_TRUE(book) << book.message();
  const auto& s = book->sheets.at(0);
  // The shape is not one of the drawn kinds and is left out.
  ASSERT_EQ(s.objects.size(), 3u);
  const auto& logo = s.objects[0];
  EXPECT_EQ(logo.kind, "picture");
  EXPECT_EQ(logo.media, "xl/media/image2.svg");  // the SVG before its PNG stand-in
  EXPECT_EQ(logo.name, "Logo");
  EXPECT_EQ(logo.descr, "회사 로고");
  EXPECT_EQ(logo.anchor.kind, "two");
  EXPECT_EQ(std::tuple(logo.anchor.col, logo.anchor.col_off, logo.anchor.row, logo.anchor.row_off),
            std::tuple(1, 9525, 2, 19050));
  EXPECT_EQ(std::tuple(logo.anchor.col2, logo.anchor.row2, logo.anchor.row2_off),
            std::tuple(4, 9, 95250));
  const auto& old = s.objects[1];
  EXPECT_EQ(std::tuple(old.anchor.kind, old.media, old.anchor.col, old.anchor.cx, old.anchor.cy),
            std::tuple(std::string("one"), std::string("xl/media/image3.emf"), 6, 952500, 476250));
  const auto& chart = s.objects[2];
  EXPECT_EQ(
      std::tuple(chart.kind, chart.anchor.kind, chart.anchor.x, chart.anchor.y, chart.anchor.cx),
      std::tuple(std::string("chart"), std::string("absolute"), 100, 200, 3000000));
  const auto& c = chart.chart;
  EXPECT_EQ(c.part, "xl/charts/chart1.xml");
  EXPECT_EQ(c.title, "연간 매출");
  EXPECT_EQ(c.legend, "");  // no legend element: none drawn
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].type, "pie");
  EXPECT_EQ(c.groups[0].first_angle, 90);
  const auto& ser = c.groups[0].series.at(0);
  EXPECT_EQ(std::tuple(ser.name, ser.name_ref, ser.cat_ref, ser.val_ref, ser.val_format),
            std::tuple(std::string("매출"), std::string("S!$B$1"), std::string("S!$A$2:$A$4"),
                       std::string("S!$B$2:$B$4"), std::string("#,##0")));
  EXPECT_EQ(ser.cat, (std::vector<std::string>{"가", "", "다"}));
  ASSERT_EQ(ser.val.size(), 3u);
  EXPECT_EQ(ser.val[1], 20.5);
  EXPECT_TRUE(std::isnan(ser.val[2]));  // a point the cache lacks stays a gap
  ASSERT_EQ(ser.point_colors.size(), 1u);
  EXPECT_EQ(ser.point_colors[0],
            (std::pair<int, std::string>{1, "#800000"}));  // accent1 at half lightness
  EXPECT_EQ(c.palette.at(2), "#0000FF");

  const auto& p = s.page;
  EXPECT_EQ(std::tuple(p.orientation, p.paper, p.scale, p.fit, p.fit_width, p.fit_height),
            std::tuple(std::string("landscape"), 9, 80, true, 1 * 2, 0));
  EXPECT_EQ(std::tuple(p.left, p.right, p.top, p.bottom, p.header, p.footer),
            std::tuple(0.25, 0.5, 1.0, 1.5, 0.2, 0.1));
  EXPECT_EQ(std::tuple(p.grid_lines, p.headings, p.h_centered, p.v_centered),
            std::tuple(true, true, true, false));
  // The page sees both in the model.
  auto json = sheet::model_json(*book);
  EXPECT_NE(json.find("\"objects\":[{\"kind\":\"picture\""), std::string::npos);
  EXPECT_NE(json.find("\"orientation\":\"landscape\""), std::string::npos);
}

TEST(SheetChart, PlotKindsGroupingsAndAxes) {
  struct Case {
    std::string plot, type, dir, grouping;
  };
  const Case cases[] = {
      {"<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/><c:overlap "
       "val=\"100\"/></c:barChart>",
       "bar", "bar", "stacked"},
      {"<c:bar3DChart><c:barDir val=\"col\"/><c:grouping val=\"percentStacked\"/></c:bar3DChart>",
       "bar", "col", "percentStacked"},
      {"<c:barChart/>", "bar", "col", "clustered"},
      {"<c:lineChart><c:grouping val=\"standard\"/></c:lineChart>", "line", "col", "standard"},
      {"<c:areaChart><c:grouping val=\"stacked\"/></c:areaChart>", "area", "col", "stacked"},
      {"<c:doughnutChart><c:holeSize val=\"60\"/></c:doughnutChart>", "doughnut", "col",
       "standard"},
      {"<c:scatterChart><c:scatterStyle val=\"lineMarker\"/></c:scatterChart>", "scatter", "col",
       "standard"},
      {"<c:pie3DChart/>", "pie", "col", "standard"},
  };
  sheet::Theme theme;
  for (const auto& c : cases) {
    auto chart = sheet::parse_chart(chart_space(c.plot), theme);
    ASSERT_TRUE(chart) << c.plot;
    ASSERT_EQ(chart->groups.size(), 1u) << c.plot;
    const auto& g = chart->groups[0];
    EXPECT_EQ(std::tuple(g.type, g.bar_dir, g.grouping), std::tuple(c.type, c.dir, c.grouping))
        << c.plot;
  }
  // Without a theme the default accents stand in; axes keep their format, scale and title.
  auto chart = sheet::parse_chart(
      chart_space(
          "<c:lineChart><c:ser><c:spPr><a:ln><a:solidFill><a:srgbClr "
          "val=\"00B050\"/></a:solidFill></a:ln></c:spPr>"
          "<c:marker><c:symbol "
          "val=\"none\"/></c:marker><c:xVal><c:numRef><c:f>A1:A2</c:f><c:numCache>"
          "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1.5</c:v></c:pt><c:pt "
          "idx=\"1\"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:xVal>"
          "<c:smooth val=\"1\"/></c:ser><c:axId val=\"7\"/><c:axId val=\"8\"/></c:lineChart>"
          "<c:dateAx><c:axId val=\"7\"/><c:axPos val=\"b\"/><c:numFmt formatCode=\"yyyy-mm\" "
          "sourceLinked=\"0\"/><c:crossAx val=\"8\"/></c:dateAx>"
          "<c:valAx><c:axId val=\"8\"/><c:scaling><c:orientation val=\"maxMin\"/><c:max "
          "val=\"200\"/><c:min val=\"-5\"/></c:scaling>"
          "<c:delete val=\"0\"/><c:axPos "
          "val=\"l\"/><c:majorGridlines/><c:title><c:tx><c:rich><a:p><a:r><a:t>원</a:t></a:r></"
          "a:p></c:rich></c:tx></c:title>"
          "<c:numFmt formatCode=\"0%\" sourceLinked=\"1\"/><c:crossAx val=\"7\"/></c:valAx>",
          "<c:autoTitleDeleted val=\"1\"/><c:legend><c:legendPos val=\"b\"/></c:legend>"),
      theme);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->palette.at(0), "#4472C4");
  EXPECT_EQ(chart->legend, "b");
  EXPECT_FALSE(chart->auto_title);
  const auto& s = chart->groups.at(0).series.at(0);
  EXPECT_EQ(std::tuple(s.line, s.color, s.smooth, s.markers),
            std::tuple(std::string("#00B050"), std::string(), true, false));
  EXPECT_EQ(s.cat_num, (std::vector<double>{1.5, 3}));
  EXPECT_EQ(chart->groups[0].axes, (std::vector<int>{7, 8}));
  ASSERT_EQ(chart->axes.size(), 2u);
  const auto& x = chart->axes[0];
  const auto& y = chart->axes[1];
  EXPECT_EQ(std::tuple(x.kind, x.position, x.format, x.source_linked, x.cross),
            std::tuple(std::string("date"), std::string("b"), std::string("yyyy-mm"), false, 8));
  EXPECT_EQ(std::tuple(y.kind, y.reversed, y.has_min, y.min, y.max, y.gridlines, y.title),
            std::tuple(std::string("val"), true, true, -5.0, 200.0, true, std::string("원")));
  EXPECT_FALSE(sheet::parse_chart("<worksheet/>", theme));
  EXPECT_FALSE(sheet::parse_chart("<c:chartSpace", theme));
}

TEST(SheetDrawing, CorpusChartsKeepTheirCellRangesAndCaches) {
  std::filesystem::path file =
      std::filesystem::path(KAVU_CORPUS_DIR) / "xlsx" / "xlsxw-chart_bar04.xlsx";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  std::ifstream in(file, std::ios::binary);
  core::Bytes bytes(std::istreambuf_iterator<char>(in), {});
  core::Report report;
  auto book = sheet::read_workbook({bytes.data(), bytes.size()}, report);
  ASSERT_TRUE(book) << book.message();
  const auto& o = book->sheets.at(0).objects.at(0);
  EXPECT_EQ(std::tuple(o.kind, o.anchor.col, o.anchor.row, o.anchor.col2, o.anchor.col2_off,
                       o.anchor.row2),
            std::tuple(std::string("chart"), 4, 8, 11, 304800, 22));
  const auto& g = o.chart.groups.at(0);
  EXPECT_EQ(std::tuple(g.type, g.bar_dir, g.series.size()),
            std::tuple(std::string("bar"), std::string("bar"), std::size_t{2}));
  EXPECT_EQ(g.series[1].val_ref, "Sheet1!$C$1:$C$5");
  EXPECT_EQ(g.series[1].val, (std::vector<double>{3, 6, 9, 12, 15}));
  EXPECT_EQ(o.chart.legend, "r");
}

TEST(SheetPageSetup, WrittenInTheSchemaOrderKeepingWhatThePageDoesNotKnow) {
  sheet::PageSetup landscape;
  landscape.orientation = "landscape";
  landscape.paper = 9;
  landscape.fit = true;
  landscape.fit_height = 0;
  landscape.grid_lines = true;
  landscape.left = 0.5;
  const std::string margins =
      "<pageMargins left=\"0.5\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/>";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      // Nothing there: sheetPr first, the three page elements before the drawing.
      {"<worksheet><sheetData/><drawing r:id=\"rId1\"/></worksheet>",
       "<worksheet><sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetData/><printOptions "
       "gridLines=\"1\"/>" +
           margins +
           "<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/><drawing "
           "r:id=\"rId1\"/></worksheet>"},
      // Present: only the page's attributes change; the printer settings' relationship stays.
      {"<x:worksheet><x:sheetPr><x:tabColor "
       "rgb=\"FF0000FF\"/></x:sheetPr><x:sheetData/><x:pageMargins left=\"1\" right=\"1\" "
       "top=\"1\" bottom=\"1\" header=\"0\" footer=\"0\"/>"
       "<x:pageSetup scale=\"50\" orientation=\"portrait\" "
       "r:id=\"rId2\"/><x:headerFooter><x:oddHeader>&amp;A</x:oddHeader></x:headerFooter></"
       "x:worksheet>",
       "<x:worksheet><x:sheetPr><x:tabColor rgb=\"FF0000FF\"/><x:pageSetUpPr "
       "fitToPage=\"1\"/></x:sheetPr><x:sheetData/><x:printOptions gridLines=\"1\"/>"
       "<x:pageMargins left=\"0.5\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
       "footer=\"0.3\"/>"
       "<x:pageSetup orientation=\"landscape\" r:id=\"rId2\" paperSize=\"9\" "
       "fitToHeight=\"0\"/><x:headerFooter><x:oddHeader>&amp;A</x:oddHeader></x:headerFooter></"
       "x:worksheet>"},
      // An empty sheetPr opens up; a present pageSetUpPr gets the attribute.
      {"<worksheet><sheetPr codeName=\"S\"/><sheetData/></worksheet>",
       "<worksheet><sheetPr codeName=\"S\"><pageSetUpPr "
       "fitToPage=\"1\"/></sheetPr><sheetData/><printOptions gridLines=\"1\"/>" +
           margins +
           "<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/></worksheet>"},
      // A chart sheet takes margins, paper and orientation only.
      {"<chartsheet><sheetPr/><sheetViews/><drawing r:id=\"rId1\"/></chartsheet>",
       "<chartsheet><sheetPr/><sheetViews/>" + margins +
           "<pageSetup paperSize=\"9\" orientation=\"landscape\"/><drawing "
           "r:id=\"rId1\"/></chartsheet>"},
      {"<worksheet><sheetPr><pageSetUpPr autoPageBreaks=\"0\"/></sheetPr><sheetData/><printOptions "
       "gridLines=\"1\"/></worksheet>",
       "<worksheet><sheetPr><pageSetUpPr autoPageBreaks=\"0\" "
       "fitToPage=\"1\"/></sheetPr><sheetData/><printOptions gridLines=\"1\"/>" +
           margins +
           "<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/></worksheet>"},
  };
  for (const auto& c : cases) {
    auto out = sheet::write_page_setup(c.in, landscape);
    ASSERT_TRUE(out) << c.in;
    EXPECT_EQ(*out, c.out);
  }
  // Back to the defaults: options and fitting are switched off, not left behind.
  auto plain = sheet::write_page_setup(cases[0].out, sheet::PageSetup{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain,
            "<worksheet><sheetPr><pageSetUpPr/></sheetPr><sheetData/><printOptions/>"
            "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/><pageSetup/><drawing r:id=\"rId1\"/></worksheet>");
  EXPECT_FALSE(sheet::write_page_setup("<worksheet><sheetData>", landscape));
}

TEST(SheetPageSetup, PrintAreasAndTitlesAreDefinedNamesOfTheirSheet) {
  sheet::PageEdit area{
      .sheet = 1, .setup = {}, .print_area = "'표 2'!$A$1:$D$20", .print_titles = "'표 2'!$1:$1"};
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<workbook><sheets/><calcPr/></workbook>",
       "<workbook><sheets/><definedNames><definedName name=\"_xlnm.Print_Area\" "
       "localSheetId=\"1\">'표 2'!$A$1:$D$20</definedName>"
       "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">'표 "
       "2'!$1:$1</definedName></definedNames><calcPr/></workbook>"},
      // Another sheet's area stays; this sheet's is replaced.
      {"<workbook><sheets/><definedNames><definedName name=\"_xlnm.Print_Area\" "
       "localSheetId=\"0\">S!$A$1</definedName>"
       "<definedName name=\"_xlnm.Print_Area\" "
       "localSheetId=\"1\">old</definedName></definedNames></workbook>",
       "<workbook><sheets/><definedNames><definedName name=\"_xlnm.Print_Area\" "
       "localSheetId=\"0\">S!$A$1</definedName>"
       "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">'표 2'!$A$1:$D$20</definedName>"
       "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">'표 "
       "2'!$1:$1</definedName></definedNames></workbook>"},
  };
  for (const auto& c : cases) {
    auto out = sheet::write_print_names(c.in, {area});
    ASSERT_TRUE(out) << c.in;
    EXPECT_EQ(*out, c.out);
  }
  auto removed = sheet::write_print_names(cases[0].out, {sheet::PageEdit{.sheet = 1}});
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "<workbook><sheets/><definedNames></definedNames><calcPr/></workbook>");
}

TEST(SheetPageSetup, ASavedPageSetupReadsBack) {
  auto bytes = make_drawn_book();
  sheet::PatchOptions options;
  sheet::PageEdit e{.sheet = 0, .setup = {}, .print_area = "S!$A$1:$C$9", .print_titles = ""};
  e.setup.orientation = "portrait";
  e.setup.scale = 55;
  e.setup.headings = true;
  options.pages.push_back(e);
  std::vector<sheet::SheetEdit> cells(1);
  cells[0].sheet = 0;
  cells[0].cells.push_back({});
  cells[0].cells[0].row = 1;
  cells[0].cells[0].kind = sheet::CellEdit::Kind::kNumber;
  cells[0].cells[0].number = 7;
  auto saved = sheet::patch_workbook({bytes.data(), bytes.size()}, cells, options);
  ASSERT_TRUE(saved) << saved.message();
  core::Report report;
  auto book = sheet::read_workbook({saved->data(), saved->size()}, report);
  ASSERT_TRUE(book) << book.message();
  const auto& p = book->sheets[0].page;
  EXPECT_EQ(std::tuple(p.orientation, p.scale, p.fit, p.headings, p.grid_lines),
            std::tuple(std::string("portrait"), 55, false, true, false));
  EXPECT_EQ(book->sheets[0].objects.size(), 3u);  // the drawing is still there
  EXPECT_EQ(book->sheets[0].cells.size(), 2u);    // and the cell edit made with it
  ASSERT_EQ(book->names.size(), 1u);
  EXPECT_EQ(std::tuple(book->names[0].name, book->names[0].value, book->names[0].sheet),
            std::tuple(std::string("_xlnm.Print_Area"), std::string("S!$A$1:$C$9"), 0));
  options.pages[0].sheet = 4;
  EXPECT_FALSE(sheet::patch_workbook({bytes.data(), bytes.size()}, {}, options));
}

}  // namespace
