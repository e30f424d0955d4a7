#include "DisplayMatrix.h"

#include <QTransform>

#include <cmath>
#include <numbers>

extern "C" {
#include <libavformat/avformat.h>
}

DisplayMatrix DisplayMatrix::fromMatrix(const int32_t matrix[9])
{
    // A point (x, y) of the stored picture is shown at (a·x + c·y, b·x + d·y), y pointing down.
    const double a = matrix[0] / 65536.0;
    const double b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0;
    const double d = matrix[4] / 65536.0;

    DisplayMatrix result;
    result.mirrored_ = a * d - b * c < 0;
    // Take the left-right mirror out (multiply by diag(-1, 1)); what remains is a pure turn whose
    // first column is (cos θ, sin θ) with θ clockwise on screen.
    const double cosTheta = result.mirrored_ ? -a : a;
    const double sinTheta = result.mirrored_ ? -b : b;
    if (cosTheta == 0 && sinTheta == 0)
        return {};
    const double degrees = std::atan2(sinTheta, cosTheta) * 180.0 / std::numbers::pi;
    const int quarterTurns = static_cast<int>(std::lround(degrees / 90.0));
    result.rotation_ = ((quarterTurns % 4) + 4) % 4 * 90;
    return result;
}

DisplayMatrix DisplayMatrix::ofStream(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t matrix[9];
    memcpy(matrix, data, sizeof(matrix));
    return fromMatrix(matrix);
}

QImage DisplayMatrix::apply(const QImage& image) const
{
    if (isIdentity() || image.isNull())
        return image;
    QImage shown = mirrored_ ? image.mirrored(true, false) : image;
    if (rotation_ != 0)
        shown = shown.transformed(QTransform().rotate(rotation_));
    return shown;
}
