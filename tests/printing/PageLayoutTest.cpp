// The page's layout in device pixels: conversions, rectangles, texts.
#include "printing/PageLayout.h"

#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// 100 pixels a centimetre: A4 is 2100 x 2970
PageDevice a4At254(double fontDpi = 254) {
    // With the default argument all three resolutions agree, so these tests can't tell which one a
    // conversion used; passing 96 for the font sets it apart.
    return PageDevice{2100, 2970, 254, 254, fontDpi};
}

// The fixed date keeps the second line's text the same on any day. Whatever is not set here stays
// at the defaults of PrintPageSettings, and the expected pixels below depend on them: zero
// margins, all boxes on, and a legend of 30 x 70 mm placed 1 mm from the left and top.
PrintPageSettings settings(bool printing) {
    PrintPageSettings s;
    s.scaleText = "25000";
    s.dateValue = QDate(2026, 12, 21);
    s.printing = printing;
    return s;
}

} // namespace

TEST(PageLayout, CentimetresToPixelsRoundTiesToEven) {
    // 12.7 dpi is 5 pixels a centimetre, so the first row holds exact halves: 5 mm is 2.5 pixels
    // and gives 2, while 11 mm is 5.5 and gives 6. Rounding halves up would give 3 for the former.
    // The second row has no ties, as 5 mm at 96 dpi is 18.9 and gives 19.
    struct Case {
        double dpi;
        int mm;
        int px;
    } cases[] = {
        {12.7, 1, 0}, {12.7, 5, 2}, {12.7, 9, 4},  {12.7, 11, 6},  {12.7, 17, 8}, // 0.5 2.5 4.5 5.5 8.5
        {96, 5, 19},  {96, 10, 38}, {600, 5, 118}, {600, 10, 236}, {254, 8, 80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CmToPixels(c.dpi, c.mm / 10.0), c.px) << c.dpi << " dpi, " << c.mm << " mm";
        // The vertical resolution is twice the horizontal one, so half the length must give the
        // same pixel count; mixing up the axes or using the font's 1 dpi would fail.
        const PageDevice d{100, 100, c.dpi, 2 * c.dpi, 1};
        EXPECT_EQ(CmToPixelsX(d, c.mm / 10.0), c.px);
        EXPECT_EQ(CmToPixelsY(d, c.mm / 20.0), c.px);
    }
    // 0.1 cm is 10 pixels across at 254 dpi but 5 down at 127, so the inset differs by axis.
    EXPECT_EQ(ShrinkRect({0, 0, 1000, 500}, 0.1, PageDevice{0, 0, 254, 127, 96}),
              (PageRect{10, 5, 990, 495}));
}

TEST(PageLayout, AllOnAtZeroMarginsWhenPrinting) {
    const PageLayout p = layoutPage(settings(true), a4At254());
    // The title and the second line take 0.5 cm each, which puts the map's top at pixel 100.
    EXPECT_EQ(p.headerCm, 1.0);
    EXPECT_EQ(p.map, (PageRect{0, 100, 2100, 2970}));
    ASSERT_TRUE(p.legend);
    // Measured from the map's corner, not the page's: top 100 + 10, bottom 110 + 700.
    EXPECT_EQ(p.legendBox, (PageRect{10, 110, 310, 810}));
    EXPECT_EQ(p.legendInner, (PageRect{20, 120, 300, 800}));
    // The logo is 4 x 0.8 cm in the bottom right corner: 2100 - 400 and 2970 - 80.
    EXPECT_EQ(p.logoBox, (PageRect{1700, 2890, 2100, 2970}));
    EXPECT_EQ(p.logoInner, (PageRect{1710, 2900, 2090, 2960}));
    EXPECT_TRUE(p.title);
    EXPECT_EQ(p.titleAt, QPoint(0, 0));
    EXPECT_EQ(p.secondLine, "Skala 1 : 25000   Data: 21.12.2026");
    EXPECT_EQ(p.secondLineAt, QPoint(0, 50));
    EXPECT_EQ(p.frames, (std::vector<PageRect>{{0, 0, 2100, 2970}, {0, 0, 2100, 100}, {0, 0, 2100, 50}}));
}

TEST(PageLayout, HeaderBandAndLinesFollowTheBoxes) {
    struct Case {
        bool title, scale, date;
        // The title and the scale add 50 pixels each. The date alone adds none, so its line then
        // starts at the map's own top.
        int mapTop;
        const char* line;
        int lineY;
        // The order counts: the page, the whole header, then the title's band. When the header is
        // a single band there is one rectangle for it, not two.
        std::vector<PageRect> frames;
    } cases[] = {
        {false,
         true,
         true,
         50,
         "Skala 1 : 25000   Data: 21.12.2026",
         0,
         {{0, 0, 2100, 2970}, {0, 0, 2100, 50}}},
        {false, false, true, 0, "Data: 21.12.2026", 0, {{0, 0, 2100, 2970}}},
        {true, false, false, 50, "", 0, {{0, 0, 2100, 2970}, {0, 0, 2100, 50}}},
        {true,
         true,
         false,
         100,
         "Skala 1 : 25000   ",
         50,
         {{0, 0, 2100, 2970}, {0, 0, 2100, 100}, {0, 0, 2100, 50}}},
        {false, false, false, 0, "", 0, {{0, 0, 2100, 2970}}},
    };
    for (const Case& c : cases) {
        PrintPageSettings s = settings(true);
        s.title = c.title;
        s.scale = c.scale;
        s.date = c.date;
        const PageLayout p = layoutPage(s, a4At254());
        const auto what = ::testing::Message() << c.title << c.scale << c.date;
        EXPECT_EQ(p.map.top, c.mapTop) << what;
        EXPECT_EQ(p.legendBox.top, c.mapTop + 10) << what;
        EXPECT_EQ(p.secondLine, c.line) << what;
        if (!p.secondLine.isEmpty()) EXPECT_EQ(p.secondLineAt, QPoint(0, c.lineY)) << what;
        EXPECT_EQ(p.frames, c.frames) << what;
        s.frame = false;
        EXPECT_TRUE(layoutPage(s, a4At254()).frames.empty());
    }
}

TEST(PageLayout, PreviewConvertsByTheFontAndShrinksTheMap) {
    // previewing: margins and header by the font's 96 dpi, the 1 mm inset by the device's 254
    PrintPageSettings s = settings(false);
    // The order is top, bottom, left, right: at 96 dpi 10, 20, 15 and 5 mm become 38, 76, 57 and
    // 19.
    s.margins = {10, 20, 15, 5};
    s.legendBox = {5, 0, 40, 10};
    const PageLayout p = layoutPage(s, a4At254(96));
    EXPECT_EQ(p.L, 57);
    EXPECT_EQ(p.T, 38);
    EXPECT_EQ(p.R, 19);
    EXPECT_EQ(p.B, 76);
    // The left edge is 57 + 10, the top 38 + 38 of header + 10, the right 2100 - 19 - 10 and the
    // bottom 2970 - 76 - 10.
    EXPECT_EQ(p.map, (PageRect{67, 86, 2071, 2884}));
    // The legend is placed from the map's edge before the inset, hence top 76 and not 86.
    EXPECT_EQ(p.legendBox, (PageRect{57 + 19, 76, 76 + 151, 76 + 38}));
    EXPECT_EQ(p.logoBox, (PageRect{2081 - 151, 2894 - 30, 2081, 2894}));
    EXPECT_EQ(p.logoInner, (PageRect{1940, 2874, 2071, 2884}));
    EXPECT_EQ(p.secondLineAt, QPoint(57, 38 + 19));

    // printing on a device of other horizontal and vertical resolutions
    s.printing = true;
    s.margins = {10, 10, 10, 10};
    const PageLayout q = layoutPage(s, PageDevice{2100, 1485, 254, 127, 96});
    // The font's 96 dpi no longer counts and the map is not inset: 10 mm is 100 pixels across and
    // 50 down, and the header adds 50 to the top.
    EXPECT_EQ(q.map, (PageRect{100, 100, 2000, 1435}));
    EXPECT_EQ(q.logoBox, (PageRect{1600, 1395, 2000, 1435}));
    EXPECT_EQ(q.logoInner, (PageRect{1610, 1400, 1990, 1430}));
    EXPECT_EQ(q.frames[1], (PageRect{100, 50, 2000, 100}));
}

TEST(PageLayout, ScaleText) {
    struct Case {
        const char* text;
        // Zero stands for any text that is not a positive whole number; spaces around the digits
        // are accepted.
        qint64 n;
    } cases[] = {{"25000", 25000}, {" 5000 ", 5000}, {"", 0},    {"abc", 0},
                 {"0", 0},         {"-5", 0},        {"12a", 0}, {"1.5", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(parseScaleDenominator(c.text), c.n) << c.text;
    PrintPageSettings s = settings(true);
    // The spaces typed around the number must not reach the printed line.
    s.scaleText = "  12345 ";
    EXPECT_EQ(secondLineText(s), "Skala 1 : 12345   Data: 21.12.2026");
}
