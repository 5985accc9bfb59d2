// The arithmetic of the printed pages and of the graph bitmap, without a printer.
#include "FilePrint.h"

#include <gtest/gtest.h>

using namespace printgeo;

TEST(PrintGeometry, ScreenToPrinterRoundsHalvesToEven)
{
    struct Case
    {
        int v, screen, printer, expected;
    };
    const Case cases[] = {
        { 1, 96, 1200, 12 }, // 12.5
        { 3, 96, 1200, 38 }, // 37.5
        { 5, 96, 600, 31 }, // 31.25
        { 1, 96, 144, 2 }, // 1.5
        { 53, 96, 96, 53 },
        { 0, 96, 1200, 0 },
        { -3, 96, 1200, -38 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrnScale(c.v, c.screen, c.printer), c.expected)
            << c.v << " at " << c.screen << " -> " << c.printer;
}

TEST(PrintGeometry, RowsPerPageAndPages)
{
    // 600 dpi from 96: D = 16 gives a pitch of 100, the head 53 + 10 + 2 rows 32 = 95 -> 594.
    TPrintInput in;
    in.ScreenPpi = 96;
    in.PrinterPpi = 600;
    in.RowHeight = 16;
    in.HeadHeight = 53;
    in.FixedRows = 2;
    in.GridRows = 2 + 45;
    in.PageHeight = 594 + 20 * 100 + 50;
    TPrintGeometry g = PrintGeometry(in);
    EXPECT_EQ(g.RuleWidth, 6); // 6.25
    EXPECT_EQ(g.HeadTop, 394); // 393.75
    EXPECT_EQ(g.Header, 594);
    EXPECT_EQ(g.Pitch, 100);
    EXPECT_EQ(g.Step, 100);
    EXPECT_EQ(g.RowsPerPage, 20);
    EXPECT_EQ(g.DataRows, 45);
    EXPECT_EQ(g.Pages, 3);
    EXPECT_EQ(FirstRowOfPage(g, 3), 40);
    EXPECT_EQ(RowsOnPage(g, 1), 20);
    EXPECT_EQ(RowsOnPage(g, 3), 5);
    EXPECT_EQ(RowsOnPage(g, 4), 0);

    // Exactly full pages leave no remainder page.
    in.GridRows = 2 + 40;
    EXPECT_EQ(PrintGeometry(in).Pages, 2);

    // Horizontal lines: each header row and each data row takes one rule more.
    in.HorzLines = true;
    g = PrintGeometry(in);
    EXPECT_EQ(g.Header, 594 + 2 * 6);
    EXPECT_EQ(g.Step, 106);
    EXPECT_EQ(g.RowsPerPage, (in.PageHeight - 606) / 106);

    // Three header rows (aliases) move the first row down by one more pitch.
    in.HorzLines = false;
    in.FixedRows = 3;
    in.GridRows = 3 + 45;
    EXPECT_EQ(PrintGeometry(in).Header, 694);
}

TEST(PrintGeometry, PageTooSmallForHeaderAndOneRow)
{
    TPrintInput in;
    in.ScreenPpi = 96;
    in.PrinterPpi = 600;
    in.RowHeight = 16;
    in.GridRows = 12;
    for (const int height : { 0, 300, 594, 693 }) {
        in.PageHeight = height;
        const TPrintGeometry g = PrintGeometry(in);
        EXPECT_EQ(g.RowsPerPage, 0) << height;
        EXPECT_EQ(g.Pages, 0) << height;
    }
    in.PageHeight = 694;
    EXPECT_EQ(PrintGeometry(in).RowsPerPage, 1);
    EXPECT_EQ(PrintGeometry(in).Pages, 10);
}

TEST(PrintGeometry, CellsAndRulesOfALine)
{
    const std::vector<int> widths { 100, 50, 70 };
    // Without vertical lines the columns touch.
    auto cells = LineCells(0, 1000, 80, widths, 6, false, false);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Cell, QRect(0, 1000, 100, 80));
    EXPECT_EQ(cells[1].Cell, QRect(100, 1000, 50, 80));
    EXPECT_EQ(cells[2].Cell, QRect(150, 1000, 70, 80));
    for (const TPrintCell &cell : cells) {
        EXPECT_TRUE(cell.VertRule.isEmpty());
        EXPECT_TRUE(cell.HorzRule.isEmpty());
    }

    // With them each column is followed by its rule and the next starts one rule further.
    cells = LineCells(0, 1000, 80, widths, 6, true, true);
    EXPECT_EQ(cells[0].VertRule, QRect(100, 1000, 6, 80));
    EXPECT_EQ(cells[1].Cell, QRect(106, 1000, 50, 80));
    EXPECT_EQ(cells[1].VertRule, QRect(156, 1000, 6, 80));
    EXPECT_EQ(cells[2].Cell, QRect(162, 1000, 70, 80));
    // The line below runs under the cell and its rule, at the end of the row.
    EXPECT_EQ(cells[0].HorzRule, QRect(0, 1080, 106, 6));
    EXPECT_EQ(cells[2].HorzRule, QRect(162, 1080, 76, 6));
}

TEST(PrintGeometry, HeadRowsFollowEachOther)
{
    TPrintGeometry g;
    g.HeadTop = 394;
    g.Pitch = 100;
    g.RuleWidth = 6;
    EXPECT_EQ(HeadRowTops(g, 2, false), (std::vector<int> { 394, 494 }));
    EXPECT_EQ(HeadRowTops(g, 3, true), (std::vector<int> { 394, 500, 606 }));
}

TEST(PrintGeometry, GraphBitmap)
{
    EXPECT_EQ(GraphBitmapSize(300, 53), QSize(400, 353));
    EXPECT_EQ(GraphBitmapSize(301, 53), QSize(401, 354)); // 401.33
    // The decimal constant, not 4/3, which would give 40 000 000.
    EXPECT_EQ(GraphBitmapSize(30000000, 0).width(), 39999999);

    struct Case
    {
        const char *chosen, *saved;
    };
    const Case cases[] = {
        { "/d/graph", "/d/graph.bmp" },
        { "/d/graph.png", "/d/graph.bmp" },
        { "/d/graph.BMP", "/d/graph.bmp" },
        { "/d/v1.2/graph", "/d/v1.2/graph.bmp" },
        { "/d/a.b.c", "/d/a.b.bmp" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(BitmapFileName(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.saved));
}
