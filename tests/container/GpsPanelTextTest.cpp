/*
 * Checks the GPS panel's text: a heading picks one of eight compass points, and a frame's fix,
 * position, speed and heading become padded latitude, longitude and speed strings plus a compass
 * index, with speed optionally in miles per hour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "container/GpsPanelText.h"

namespace zr::test {
namespace {

TEST(GpsPanelText, HeadingToCompassPoint) {
    struct Case {
        double heading;
        const char* point;
    } cases[] = {
        {0, "N"},    {44.99, "N"}, {45, "NE"},    {90, "E"},
        {135, "SE"}, {180, "S"},   {225, "SW"},   {270, "W"},
        {315, "NW"}, {359, "NW"},  {359.9, "NW"}, {-1, "N"},
        {360, "N"},  {720, "N"},   {-0.01, "N"},  {std::numeric_limits<double>::quiet_NaN(), "N"}};
    // Each point covers 45° from N at 0: 44.99 is N, 45 is NE, 359.9 is NW; 360 and 720 wrap to N,
    // while negatives and NaN give N rather than NW.
    for (const Case& c : cases)
        EXPECT_STREQ(CompassPointName(CompassIndex(c.heading)), c.point) << c.heading;
}

TEST(GpsPanelText, FieldsOfOneFrame) {
    struct Case {
        const char* name;
        bool valid;
        double lat, lon, speed, heading;
        bool mph;
        const char *latText, *lonText, *speedText;
        int compass;
    } cases[] = {
        {"all zero", true, 0, 0, 0, 0, false, "-", "-", "    -    ", 0},
        {"no fix", false, 25.03, 121.5, 80, 90, false, "-", "-", "    -    ", -1},
        {"north east km/h", true, 25.033, 121.5654, 72.5, 45, false, "25.0330 N        ",
         "121.5654 E      ", "72.5                   ", 1},
        {"100 km/h in mph", true, 25.0, 121.0, 100, 359, true, "25.0000 N        ",
         "121.0000 E      ", "62.1                   ", 7},
        {"south west", true, -33.86, -70.65, 5, 200, false, "33.8600 S        ", "70.6500 W      ",
         "5.0                   ", 4},
        {"standing with a fix", true, 48.1, 11.6, 0, 0, false, "48.1000 N        ",
         "11.6000 E      ", "0.0                   ", 0},
        {"on the equator", true, 0, 30.5, 10, 0, false, "-", "30.5000 E      ",
         "10.0                   ", 0},
    };
    // Without a fix every text is a dash and the compass is -1. A zero latitude or longitude shows
    // a dash in its own field, and speed shows one when both are zero. Negative values print their
    // magnitude with S or W.
    for (const Case& c : cases) {
        const GpsPanelTexts t = FormatGpsPanel(c.valid, c.lat, c.lon, c.speed, c.heading, c.mph);
        EXPECT_EQ(t.latitude, c.latText) << c.name;
        EXPECT_EQ(t.longitude, c.lonText) << c.name;
        EXPECT_EQ(t.speed, c.speedText) << c.name;
        EXPECT_EQ(t.compass, c.compass) << c.name;
    }
}

TEST(GpsPanelText, MilesPerHour) {
    // 100 km/h is 62.14 mph, printed with one decimal as 62.1.
    EXPECT_NEAR(KmhToMph(100), 62.14, 1e-9);
    EXPECT_EQ(FormatSpeed(100, true).substr(0, 5), "62.1 ");
    EXPECT_EQ(FormatSpeed(100, false).substr(0, 6), "100.0 ");
}

}  // namespace
}  // namespace zr::test
