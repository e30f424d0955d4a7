#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

// Paints solid rectangles straight onto the root window of an X display.
class DisplayPainter {
public:
    explicit DisplayPainter(const QString& display);
    ~DisplayPainter();

    bool isConnected() const { return connection_ != nullptr; }
    QSize size() const { return size_; }
    void fill(const QRect& rect, std::uint32_t rgb);
    void sync();

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t gc_ = 0;
    QSize size_;
};
