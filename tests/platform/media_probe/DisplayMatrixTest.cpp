#include "DisplayMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct MatrixCase {
    const char* name;
    int a, b, c, d; // in units of 1.0
    int rotation;
    bool mirrored;
};

// Expected turns worked out by hand: a point (x, y) is shown at (a·x + c·y, b·x + d·y) with y
// pointing down, so (0, 1, -1, 0) sends the picture's right edge to the bottom: a clockwise turn.
class DisplayMatrixCases : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(DisplayMatrixCases, ReadsTurnAndMirror)
{
    const MatrixCase& m = GetParam();
    const int32_t one = 1 << 16;
    const int32_t matrix[9] = {m.a * one, m.b * one, 0, m.c * one, m.d * one, 0, 0, 0, 1 << 30};
    const DisplayMatrix parsed = DisplayMatrix::fromMatrix(matrix);
    EXPECT_EQ(parsed.rotation(), m.rotation) << m.name;
    EXPECT_EQ(parsed.isMirrored(), m.mirrored) << m.name;
}

INSTANTIATE_TEST_SUITE_P(All, DisplayMatrixCases,
                         ::testing::Values(MatrixCase{"identity", 1, 0, 0, 1, 0, false},
                                           MatrixCase{"clockwise", 0, 1, -1, 0, 90, false},
                                           MatrixCase{"half", -1, 0, 0, -1, 180, false},
                                           MatrixCase{"counter-clockwise", 0, -1, 1, 0, 270, false},
                                           MatrixCase{"mirror", -1, 0, 0, 1, 0, true},
                                           MatrixCase{"flip", 1, 0, 0, -1, 180, true},
                                           MatrixCase{"transpose", 0, 1, 1, 0, 270, true},
                                           MatrixCase{"transverse", 0, -1, -1, 0, 90, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(DisplayMatrix, AppliesMirrorThenTurn)
{
    // 2x1 picture: left pixel red, right pixel blue.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    const int32_t one = 1 << 16;

    // Transpose: the left pixel stays at the top, the right one goes below it.
    const int32_t transpose[9] = {0, one, 0, one, 0, 0, 0, 0, 1 << 30};
    const QImage shown = DisplayMatrix::fromMatrix(transpose).apply(picture);
    ASSERT_EQ(shown.size(), QSize(1, 2));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(0, 1), qRgb(0, 0, 255));

    // Clockwise: the left pixel goes to the top, the right one below it as well; the difference
    // from the transpose shows with a second row.
    QImage square(2, 2, QImage::Format_RGB32);
    square.setPixel(0, 0, qRgb(255, 0, 0));
    square.setPixel(1, 0, qRgb(0, 0, 255));
    square.setPixel(0, 1, qRgb(0, 255, 0));
    square.setPixel(1, 1, qRgb(255, 255, 255));
    const int32_t clockwise[9] = {0, one, 0, -one, 0, 0, 0, 0, 1 << 30};
    const QImage turned = DisplayMatrix::fromMatrix(clockwise).apply(square);
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(turned.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(turned.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(turned.pixel(1, 1), qRgb(0, 0, 255));
}

} // namespace
