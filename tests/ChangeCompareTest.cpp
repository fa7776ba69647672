// The pixel comparison of the search for changes against a plain, slow reference on
// fixed-seed random planes, and the pictures that once told a change where there was none.
#include "ChangeCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>

namespace {

using ChangeFinder::Planes;

// The reference: per pixel and channel, the smallest and largest of b's nine neighbours
// around it, and how far a lies outside them.
ChangeFinder::Compared reference(const Planes &a, const Planes &b)
{
    ChangeFinder::Compared r;
    r.outside = cv::Mat(a[0].size(), CV_32F, cv::Scalar(0));
    r.signedDifference = cv::Mat(a[0].size(), CV_32F, cv::Scalar(0));
    for (int y = 0; y < a[0].rows; ++y)
        for (int x = 0; x < a[0].cols; ++x) {
            double outside = 0, difference = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const double v = a[c].at<float>(y, x);
                double low = 1e9, high = -1e9;
                for (int dy = 0; dy <= 2; ++dy)
                    for (int dx = 0; dx <= 2; ++dx) {
                        low = std::min(low, double(b[c].at<float>(y + dy, x + dx)));
                        high = std::max(high, double(b[c].at<float>(y + dy, x + dx)));
                    }
                outside += v > high ? v - high : v < low ? low - v : 0;
                difference += v - b[c].at<float>(y + 1, x + 1);
            }
            r.outside.at<float>(y, x) = float(outside / 3);
            r.signedDifference.at<float>(y, x) = float(difference / 3);
        }
    return r;
}

Planes planes(cv::Size size, const std::function<float(int, int, int)> &value)
{
    Planes p;
    for (int c = 0; c < 3; ++c) {
        p[std::size_t(c)] = cv::Mat(size, CV_32F);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                p[std::size_t(c)].at<float>(y, x) = value(c, x, y);
    }
    return p;
}

struct Case {
    const char *name;
    cv::Size size; // a's; b has a pixel more on every side
    std::function<float(int, int, int)> a, b;
    double largestOutside = -1; // when >= 0: no pixel lies further outside than this
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

float randomValue(int c, int x, int y)
{
    std::mt19937 random(std::uint32_t(c * 1000003 + x * 7919 + y * 104729));
    return std::uniform_real_distribution<float>(0, 255)(random);
}

// A hard step from 40 to 200 at x = 10 in b's frame.
float hardEdge(int, int x, int)
{
    return x < 10 ? 40.f : 200.f;
}

class Comparing : public ::testing::TestWithParam<Case> {};

TEST_P(Comparing, MatchesThePlainReference)
{
    const Case &c = GetParam();
    const Planes a = planes(c.size, c.a);
    const Planes b = planes(c.size + cv::Size(2, 2), c.b);
    const ChangeFinder::Compared got = ChangeFinder::compared(a, b);
    const ChangeFinder::Compared want = reference(a, b);
    ASSERT_EQ(got.outside.size(), c.size);
    ASSERT_EQ(got.signedDifference.size(), c.size);
    double largest = 0, bias = 0, largestOutside = 0;
    for (int y = 0; y < c.size.height; ++y)
        for (int x = 0; x < c.size.width; ++x) {
            const double e = got.outside.at<float>(y, x) - want.outside.at<float>(y, x);
            const double d =
                got.signedDifference.at<float>(y, x) - want.signedDifference.at<float>(y, x);
            largest = std::max({largest, std::abs(e), std::abs(d)});
            bias += e + d;
            largestOutside = std::max(largestOutside, double(got.outside.at<float>(y, x)));
            EXPECT_GE(got.outside.at<float>(y, x), 0.f);
        }
    EXPECT_LT(largest, 1e-3);
    EXPECT_LT(std::abs(bias) / c.size.area(), 1e-5);
    if (c.largestOutside >= 0)
        EXPECT_LE(largestOutside, c.largestOutside);
}

INSTANTIATE_TEST_SUITE_P(
    ChangeCompare, Comparing,
    ::testing::Values(Case{"Random",
                           {64, 48},
                           randomValue,
                           [](int c, int x, int y) { return randomValue(c + 3, x, y); }},
                      Case{"OnePixel",
                           {1, 1},
                           randomValue,
                           [](int c, int x, int y) { return randomValue(c + 5, x, y); }},
                      Case{"OneRow",
                           {17, 1},
                           randomValue,
                           [](int c, int x, int y) { return randomValue(c + 7, x, y); }},
                      Case{"SameButForAPixelShift",
                           {30, 20},
                           randomValue,
                           [](int c, int x, int y) { return randomValue(c, x - 2, y - 1); },
                           0.0},
                      // Once a change: picture 1's edge soft, picture 2's hard, half a pixel apart.
                      // The shifted copies of picture 2 never take the soft edge's middle values;
                      // its range does.
                      Case{"SoftEdgeAgainstHardEdge",
                           {20, 6},
                           [](int, int x, int) { return x < 8    ? 40.f
                                                        : x == 8 ? 120.f
                                                                 : 200.f; },
                           hardEdge,
                           0.0},
                      // And the other way: picture 1 hard, picture 2 soft.
                      Case{"HardEdgeAgainstSoftEdge",
                           {20, 6},
                           [](int, int x, int) { return hardEdge(0, x + 1, 0); },
                           [](int, int x, int) {
                               return x < 9 ? 40.f : x == 9 ? 120.f : x == 10 ? 170.f : 200.f;
                           },
                           0.0}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
