// Draws every image of the application at twice its size in points and writes them as PNG files
// into the folder given on the command line. Run at build time; the files go into the Qt resource.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <map>

namespace {

// Each canvas is the image's size in points times kScale pixels, and the painter is scaled by the
// same factor, so all drawing code works in points; a 44x44 image becomes an 88x88 PNG.
constexpr double kScale = 2.0;

// The shared palette. Each colour is used either directly as a pen or brush or as the base for
// lighter() and darker().
const QColor kNavy(0x16, 0x1b, 0x2a);
const QColor kNavyLight(0x26, 0x2f, 0x48);
const QColor kAccent(0xff, 0x7a, 0x1a);
const QColor kAccentDark(0xd9, 0x5b, 0x00);
const QColor kBlue(0x2f, 0x8c, 0xe8);
const QColor kRed(0xd8, 0x33, 0x33);
const QColor kGreen(0x3c, 0xb8, 0x5c);

using Painter = std::function<void(QPainter&, const QSizeF&)>;

// An image's size in points and the function that paints it. main() passes the same size back to
// draw as a QSizeF, so each painter lays itself out relative to it.
struct Image {
    QSize points;
    Painter draw;
};

// The pixel size is the point value truncated to int. Because the painter is already scaled by
// kScale, a size of 14 renders 28 pixels high. The families are tried in the order listed.
QFont font(double points, bool bold = true)
{
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(int(points));
    f.setBold(bold);
    return f;
}

// Draws the string twice: first in translucent black one point lower as a drop shadow, then in the
// requested colour. Word wrap is always added to the flags. save() and restore() leave the
// caller's font and pen untouched.
void text(QPainter& p, const QRectF& r, const QString& s, double size, const QColor& color = Qt::white,
          bool bold = true, int flags = Qt::AlignCenter)
{
    p.save();
    p.setFont(font(size, bold));
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(r.translated(0, 1), flags | Qt::TextWordWrap, s);
    p.setPen(color);
    p.drawText(r, flags | Qt::TextWordWrap, s);
    p.restore();
}

// The gradient runs from r's top edge to its bottom edge. A radius of 0 or less gives a plain
// rectangle. The pen stays off and the brush stays set afterwards, so later drawing inherits them
// unless it resets them.
void verticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, double radius = 0)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

// A rounded button face; highlighted faces are darker and pressed in.
void buttonFace(QPainter& p, const QSizeF& s, const QColor& base, bool highlighted, double radius = 6)
{
    // r is inset half a point on each side so strokes along it stay inside the image. The outline
    // below is inset another half point.
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    const QColor top = highlighted ? base.darker(130) : base.lighter(118);
    const QColor bottom = highlighted ? base.darker(112) : base.darker(112);
    verticalGradient(p, r, top, bottom, radius);
    p.setBrush(Qt::NoBrush);
    // The light rim is fainter on highlighted faces: alpha 40 against 90.
    p.setPen(QPen(QColor(255, 255, 255, highlighted ? 40 : 90), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void circleButton(QPainter& p, const QSizeF& s, const QColor& color, bool highlighted)
{
    // The diameter is the shorter side less 2 points and the circle is centred, so the 2-point rim
    // stays inside the image; a 64x64 button gets a 62-point circle from 1 to 63.
    const double d = std::min(s.width(), s.height()) - 2;
    const QRectF r((s.width() - d) / 2, (s.height() - d) / 2, d, d);
    // The gradient's centre is moved up and left by 20% and 15% of the diameter, which lights the
    // upper left. Highlighted buttons use darker stops at both ends.
    QRadialGradient g(r.center() - QPointF(d * 0.15, d * 0.2), d * 0.75);
    g.setColorAt(0, highlighted ? color.darker(115) : color.lighter(125));
    g.setColorAt(1, highlighted ? color.darker(150) : color.darker(115));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(g);
    p.drawEllipse(r);
}

// The head circle is 36% of r's width across, and the body is a closed cubic curve. Horizontal
// proportions come from r's width only; r.bottom() only sets where the body ends.
void userIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const double w = r.width();
    p.drawEllipse(QRectF(r.center().x() - w * 0.18, r.top() + w * 0.12, w * 0.36, w * 0.36));
    QPainterPath body;
    body.moveTo(r.left() + w * 0.18, r.bottom() - w * 0.1);
    body.cubicTo(r.left() + w * 0.2, r.top() + w * 0.5, r.right() - w * 0.2, r.top() + w * 0.5, r.right() - w * 0.18,
                 r.bottom() - w * 0.1);
    body.closeSubpath();
    p.drawPath(body);
    p.restore();
}

void userButton(QPainter& p, const QSizeF& s, bool loggedIn, bool highlighted)
{
    // Logged-in buttons get the blue face plus a small green dot at the lower right; other buttons
    // get a grey face and no dot.
    circleButton(p, s, loggedIn ? kBlue : QColor(0x55, 0x5d, 0x70), highlighted);
    userIcon(p, QRectF(s.width() * 0.2, s.height() * 0.18, s.width() * 0.6, s.height() * 0.62), Qt::white);
    if (loggedIn) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(s.width() * 0.66, s.height() * 0.62, s.width() * 0.3, s.height() * 0.3));
    }
}

// The stroke runs from r's top right corner to the middle of its left edge and back to the bottom
// right corner, with round caps and joins.
void chevronLeft(QPainter& p, const QRectF& r, const QColor& color, double width)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(r.right(), r.top());
    path.lineTo(r.left(), r.center().y());
    path.lineTo(r.right(), r.bottom());
    p.drawPath(path);
    p.restore();
}

void videoIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The body fills the left 65% of r and is 60% of its height, centred vertically; the lens is a
    // triangle from 70% across to the right edge.
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.2, r.width() * 0.65, r.height() * 0.6), 3, 3);
    QPolygonF lens;
    lens << QPointF(r.left() + r.width() * 0.7, r.center().y()) << QPointF(r.right(), r.top() + r.height() * 0.2)
         << QPointF(r.right(), r.bottom() - r.height() * 0.2);
    p.drawPolygon(lens);
    p.restore();
}

void photoIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, r.height() * 0.1, -1, -r.height() * 0.1), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The hill's ends are inset 3 points, which keeps them off the 2-point frame that is itself
    // inset 1 point.
    QPolygonF hill;
    hill << QPointF(r.left() + 3, r.bottom() - r.height() * 0.15) << QPointF(r.left() + r.width() * 0.4, r.center().y())
         << QPointF(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.3)
         << QPointF(r.left() + r.width() * 0.75, r.center().y() + 2) << QPointF(r.right() - 3, r.bottom() - r.height() * 0.15);
    p.drawPolygon(hill);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.32), r.width() * 0.08, r.width() * 0.08);
    p.restore();
}

void cameraIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.25, r.width(), r.height() * 0.65), 4, 4);
    p.drawRect(QRectF(r.center().x() - r.width() * 0.18, r.top() + r.height() * 0.1, r.width() * 0.36, r.height() * 0.2));
    // The lens is painted in translucent black over the body, so it shows as a darker shade of the
    // body colour.
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.58), r.width() * 0.2, r.width() * 0.2);
    p.restore();
}

void uploadIcon(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow shaft runs from a quarter of the height above the bottom up to the top; two head
    // strokes follow, then a base line along r's bottom.
    p.drawLine(QPointF(r.center().x(), r.bottom() - r.height() * 0.25), QPointF(r.center().x(), r.top()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    p.restore();
}

// A tab of the works library: icon over its label; the chosen tab is lit.
Image tabButton(const QString& label, void (*icon)(QPainter&, const QRectF&, const QColor&), bool chosen)
{
    // Each tab is 106x44 points, with the icon in a 22x18 box centred near the top and the label
    // in the 18 points below it. The chosen tab gets a lighter gradient, accent colouring and a
    // 3-point accent bar set 8 points in from each side. The lambda captures label, icon and
    // chosen by value, so the Image stays valid after this call returns.
    return {QSize(106, 44), [=](QPainter& p, const QSizeF& s) {
                verticalGradient(p, QRectF(QPointF(0, 0), s), chosen ? kNavyLight.lighter(130) : kNavyLight,
                                 chosen ? kNavyLight : kNavy);
                const QColor c = chosen ? kAccent : QColor(0xc8, 0xcc, 0xd8);
                icon(p, QRectF(s.width() / 2 - 11, 4, 22, 18), c);
                text(p, QRectF(0, 24, s.width(), 18), label, 12, c);
                if (chosen) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kAccent);
                    p.drawRect(QRectF(8, s.height() - 3, s.width() - 16, 3));
                }
            }};
}

Image segmentButton(const QString& label, bool chosen)
{
    // Each face is 160x36. The chosen face is accent-coloured with a white label; the other is
    // dark with a grey label. Neither is drawn as pressed.
    return {QSize(160, 36), [=](QPainter& p, const QSizeF& s) {
                buttonFace(p, s, chosen ? kAccent : kNavyLight, false, 4);
                text(p, QRectF(QPointF(0, 0), s), label, 15, chosen ? Qt::white : QColor(0xc8, 0xcc, 0xd8));
            }};
}

// The glyph gets a centred box covering 44% of the size, starting at 28%; for the default 64x64
// that is about 28 points square starting at 17.92.
Image roundButton(const QColor& color, bool highlighted, std::function<void(QPainter&, const QRectF&)> glyph,
                  QSize size = QSize(64, 64))
{
    return {size, [=](QPainter& p, const QSizeF& s) {
                circleButton(p, s, color, highlighted);
                glyph(p, QRectF(s.width() * 0.28, s.height() * 0.28, s.width() * 0.44, s.height() * 0.44));
            }};
}

Image switchHalf(const QString& label, bool lit)
{
    // A 50x30 labelled face: accent-coloured when lit, grey otherwise.
    return {QSize(50, 30), [=](QPainter& p, const QSizeF& s) {
                buttonFace(p, s, lit ? kAccent : QColor(0x4a, 0x50, 0x60), false, 4);
                text(p, QRectF(QPointF(0, 0), s), label, 14, lit ? Qt::white : QColor(0xb0, 0xb4, 0xc0));
            }};
}

Image fieldBackground(QSize size, bool highlighted)
{
    // A nearly opaque white rounded box inset 1 point. Highlighted boxes get a 2-point accent
    // border instead of a 1-point grey one.
    return {size, [=](QPainter& p, const QSizeF& s) {
                const QRectF r(1, 1, s.width() - 2, s.height() - 2);
                p.setBrush(QColor(255, 255, 255, 245));
                p.setPen(QPen(highlighted ? kAccent : QColor(0xb8, 0xbe, 0xcc), highlighted ? 2 : 1));
                p.drawRoundedRect(r, 5, 5);
            }};
}

void scenery(QPainter& p, const QSizeF& s, const QColor& top, const QColor& bottom)
{
    // After the base gradient, seven faint white glows are laid over the whole area. Their centres
    // come from (i*37)%100 and (i*53)%100 taken as fractions of width and height, so every run
    // draws the same pattern; i = 2 gives 0.74 across and 0.06 down, with radius 60 + 12*i = 84.
    verticalGradient(p, QRectF(QPointF(0, 0), s), top, bottom);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        QRadialGradient g(QPointF(s.width() * ((i * 37) % 100) / 100.0, s.height() * ((i * 53) % 100) / 100.0),
                          60 + i * 12);
        g.setColorAt(0, QColor(255, 255, 255, 14));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.drawRect(QRectF(QPointF(0, 0), s));
    }
}

// Draws a device body with a display inset 8 points at the sides, 30 at the top and 36 at the
// bottom, and a round button 18 points above the bottom. The screen callback draws clipped to the
// display; restore() removes the clip again.
void phone(QPainter& p, const QRectF& r, const std::function<void(QPainter&, const QRectF&)>& screen)
{
    p.save();
    p.setPen(QPen(QColor(0xe0, 0xe4, 0xee), 3));
    p.setBrush(QColor(0x0b, 0x0e, 0x16));
    p.drawRoundedRect(r, 16, 16);
    const QRectF display = r.adjusted(8, 30, -8, -36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x35, 0x55));
    p.drawRect(display);
    p.setBrush(QColor(0xe0, 0xe4, 0xee));
    p.drawEllipse(QPointF(r.center().x(), r.bottom() - 18), 9, 9);
    p.setClipRect(display);
    screen(p, display);
    p.restore();
}

void assistiveTouch(QPainter& p, const QPointF& c, double r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30, 200));
    p.drawRoundedRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r * 0.35, r * 0.35);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c, r * 0.6, r * 0.6);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(c, r * 0.8, r * 0.8);
}

// number must be 1 to 4: titles and lines are indexed with number - 1, and the drawing switch and
// the closing button depend on it.
Image guidePage(int number)
{
    return {QSize(320, 568), [=](QPainter& p, const QSizeF& s) {
                scenery(p, s, QColor(0x1d, 0x2b, 0x4f), QColor(0x0c, 0x10, 0x1c));
                const QStringList titles{QStringLiteral("开启 AssistiveTouch"), QStringLiteral("点击录屏开始录制"),
                                         QStringLiteral("进入游戏尽情发挥"), QStringLiteral("停止录屏，剪辑发布")};
                const QStringList lines{QStringLiteral("设置-通用-辅助功能-AssistiveTouch"),
                                        QStringLiteral("录制时顶部栏会自动收起"),
                                        QStringLiteral("画面与声音会一起录下"),
                                        QStringLiteral("视频保存后可剪辑并上传")};
                // The page control draws the dots; the page number, title and text stand at the top.
                text(p, QRectF(0, 52, s.width(), 34), QStringLiteral("%1 / 4").arg(number), 16, kAccent);
                text(p, QRectF(20, 84, s.width() - 40, 36), titles[number - 1], 24);
                text(p, QRectF(20, 122, s.width() - 40, 40), lines[number - 1], 14, QColor(0xc8, 0xd0, 0xe4), false);
                // The phone is 120x165 at x 100, centred on the 320-point width because (320 -
                // 120) / 2 = 100; its display comes out at 104x99 points.
                phone(p, QRectF(100, 172, 120, 165), [&](QPainter& q, const QRectF& d) {
                    // Pages 1 to 3 each draw their own picture inside the display; page 4 reaches
                    // the default branch and shows a video icon.
                    switch (number) {
                    case 1:
                        assistiveTouch(q, QPointF(d.right() - 20, d.top() + 40), 14);
                        break;
                    case 2:
                        q.setPen(QPen(Qt::white, 2));
                        q.setBrush(kRed);
                        q.drawEllipse(d.center(), 22, 22);
                        q.setBrush(Qt::white);
                        q.setPen(Qt::NoPen);
                        q.drawEllipse(d.center(), 8, 8);
                        break;
                    case 3:
                        q.setPen(Qt::NoPen);
                        // Five dots 18 points apart, with hues stepping by 60 degrees, placed
                        // alternately 12 points above and 16 points below the display's centre
                        // line.
                        for (int i = 0; i < 5; ++i) {
                            q.setBrush(QColor::fromHsv((i * 60) % 360, 160, 230));
                            q.drawEllipse(QPointF(d.left() + 14 + i * 18, d.center().y() + ((i % 2) ? 16 : -12)), 7, 7);
                        }
                        q.setBrush(kRed);
                        q.drawEllipse(QPointF(d.left() + 12, d.top() + 12), 5, 5);
                        break;
                    default:
                        videoIcon(q, QRectF(d.center().x() - 26, d.center().y() - 20, 52, 40), Qt::white);
                        break;
                    }
                });
                // The last page carries the closing button: x 80..240, y 349..399.
                if (number == 4) {
                    // buttonFace() draws from the origin, so the painter is translated to the
                    // button's corner first. A radius of 25, half the 50-point height, makes the
                    // ends fully round. The label is drawn after restore() using the untranslated
                    // rectangle.
                    const QRectF button(80, 349, 160, 50);
                    p.save();
                    p.translate(button.topLeft());
                    buttonFace(p, button.size(), kAccent, false, 25);
                    p.restore();
                    text(p, button, QStringLiteral("开始体验"), 20);
                }
            }};
}

// The welcome camera: six frames of a lens opening.
Image welcomeCamera(int frame)
{
    // frame runs from 0 to 5, and grow = 0.55 + 0.09*frame scales every shape from 0.55 up to 1.0.
    // The body's alpha rises as 40 + 30*frame, and the accent centre's radius goes from 8*0.55 =
    // 4.4 to 30.5*1.0 = 30.5. Only frame 5 gets the caption.
    return {QSize(320, 568), [=](QPainter& p, const QSizeF& s) {
                const QPointF c(s.width() / 2, 230);
                const double grow = 0.55 + 0.09 * frame;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, 40 + frame * 30));
                p.drawRoundedRect(QRectF(c.x() - 70 * grow, c.y() - 48 * grow, 140 * grow, 96 * grow), 14 * grow, 14 * grow);
                p.setBrush(QColor(0x0c, 0x10, 0x1c));
                p.drawEllipse(c, 34 * grow, 34 * grow);
                p.setBrush(kAccent);
                p.drawEllipse(c, (8 + frame * 4.5) * grow, (8 + frame * 4.5) * grow);
                if (frame == 5)
                    text(p, QRectF(0, 330, s.width(), 40), QStringLiteral("录下你的精彩"), 22);
            }};
}

Image welcomeLight(int n)
{
    return {QSize(320, 568), [=](QPainter& p, const QSizeF& s) {
                // n == 1 gives a smaller, stronger glow left of centre (radius 120, alpha 120);
                // any other n gives a wider, fainter glow to the right (radius 150, alpha 80).
                QRadialGradient g(QPointF(s.width() / 2 + (n == 1 ? -20 : 20), 190), n == 1 ? 120 : 150);
                g.setColorAt(0, QColor(255, 220, 160, n == 1 ? 120 : 80));
                g.setColorAt(1, QColor(255, 220, 160, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRect(QRectF(QPointF(0, 0), s));
            }};
}

// Maps each output file name to its Image. A std::map keeps the names sorted, so both --list and
// the writing loop visit them in name order.
std::map<QString, Image> catalogue()
{
    std::map<QString, Image> images;
    // add() assigns through operator[], so a second add() under the same name replaces the first.
    auto add = [&](const QString& name, Image image) { images[name] = std::move(image); };

    add("viewBackground.png", {QSize(320, 568), [](QPainter& p, const QSizeF& s) {
            scenery(p, s, QColor(0x22, 0x2c, 0x48), QColor(0x0a, 0x0d, 0x16));
        }});
    // The four guide pages carry the same number in their file name as the one passed to
    // guidePage().
    for (int i = 1; i <= 4; ++i)
        add(QStringLiteral("recordScreen_Guide_%1.png").arg(i), guidePage(i));

    add("navigationBar.png", {QSize(320, 64), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), kNavyLight, kNavy);
            p.setPen(QPen(kAccent, 1));
            p.drawLine(QPointF(0, s.height() - 0.5), QPointF(s.width(), s.height() - 0.5));
        }});
    // The back button ignores the size argument and draws at fixed positions inside its 57x44
    // points. The highlighted variant adds a translucent backing and turns the chevron
    // accent-coloured.
    for (bool hl : {false, true})
        add(hl ? "navigationBar_BckButton_Highlight.png" : "navigationBar_BckButton.png",
            {QSize(57, 44), [hl](QPainter& p, const QSizeF&) {
                 if (hl) {
                     p.setPen(Qt::NoPen);
                     p.setBrush(QColor(255, 255, 255, 50));
                     p.drawRoundedRect(QRectF(6, 7, 44, 30), 6, 6);
                 }
                 chevronLeft(p, QRectF(20, 12, 12, 20), hl ? kAccent : Qt::white, 3.5);
             }});
    add("error_alert.png", {QSize(320, 45), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), kRed.lighter(110), kRed.darker(120));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 230));
            QPolygonF warn;
            warn << QPointF(22, 11) << QPointF(33, 33) << QPointF(11, 33);
            p.drawPolygon(warn);
            text(p, QRectF(11, 14, 22, 20), QStringLiteral("!"), 14, kRed);
        }});

    // Two flags give four names: login with no highlight gives "user_info_login.png", and both
    // flags false give "user_info.png". arg(a, b) fills %1 and %2.
    for (bool login : {false, true})
        for (bool hl : {false, true})
            add(QStringLiteral("user_info%1%2.png").arg(login ? "_login" : "", hl ? "_highlight" : ""),
                {QSize(44, 44), [=](QPainter& p, const QSizeF& s) { userButton(p, s, login, hl); }});

    // Every image added in this loop exists in a plain and a "_highlight" variant; hl also selects
    // the chosen or highlighted look.
    for (bool hl : {false, true}) {
        const QString suffix = hl ? "_highlight" : "";
        add("works_video_button" + suffix + ".png", tabButton(QStringLiteral("视频"), videoIcon, hl));
        add("works_photo_button" + suffix + ".png", tabButton(QStringLiteral("图片"), photoIcon, hl));
        add("works_uploadMgr_button" + suffix + ".png", tabButton(QStringLiteral("上传"), uploadIcon, hl));
        add("undistribute_button" + suffix + ".png", segmentButton(QStringLiteral("未发布"), hl));
        add("distributed_button" + suffix + ".png", segmentButton(QStringLiteral("已发布"), hl));
        add("category_picker_button" + suffix + ".png", {QSize(100, 36), [hl](QPainter& p, const QSizeF& s) {
                buttonFace(p, s, hl ? kAccentDark : kNavyLight, hl, 5);
            }});
        add("start_record_button" + suffix + ".png", roundButton(kRed, hl, [](QPainter& p, const QRectF& r) {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(r.center(), r.width() * 0.35, r.width() * 0.35);
            }));
        add("stop_record_button" + suffix + ".png", roundButton(kRed, hl, [](QPainter& p, const QRectF& r) {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawRoundedRect(r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2), 3, 3);
            }));
        add("video_record_button" + suffix + ".png", roundButton(kNavyLight, hl, [](QPainter& p, const QRectF& r) {
                videoIcon(p, r, Qt::white);
            }, QSize(48, 48)));
        add("photo_take_button" + suffix + ".png", roundButton(kNavyLight, hl, [](QPainter& p, const QRectF& r) {
                cameraIcon(p, r, Qt::white);
            }, QSize(48, 48)));
        add("switch_camera" + suffix + ".png", roundButton(kBlue, hl, [](QPainter& p, const QRectF& r) {
                cameraIcon(p, r, Qt::white);
            }, QSize(44, 44)));
        add("switch_screen" + suffix + ".png", roundButton(kBlue, hl, [](QPainter& p, const QRectF& r) {
                p.setPen(QPen(Qt::white, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(r.width() * 0.2, 0, -r.width() * 0.2, 0), 3, 3);
            }, QSize(44, 44)));
        add("switch_open" + suffix + ".png", switchHalf(QStringLiteral("开"), hl));
        add("switch_close" + suffix + ".png", switchHalf(QStringLiteral("关"), hl));
        add("textFiled" + suffix + ".png", fieldBackground(QSize(280, 36), hl));
        add("textView" + suffix + ".png", fieldBackground(QSize(280, 120), hl));
    }
    // These two images exist in one state only and have no highlight variant.
    add("video_recording_button.png", roundButton(kRed, false, [](QPainter& p, const QRectF& r) {
            videoIcon(p, r, Qt::white);
        }, QSize(48, 48)));
    add("photo_taking_button.png", roundButton(kAccent, false, [](QPainter& p, const QRectF& r) {
            cameraIcon(p, r, Qt::white);
        }, QSize(48, 48)));

    // A translucent blue gradient with a solid 4-point blue stripe along the left edge.
    add("upload_current_cell.png", {QSize(320, 70), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), QColor(0x2f, 0x8c, 0xe8, 90), QColor(0x2f, 0x8c, 0xe8, 40));
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRectF(0, 0, 4, s.height()));
        }});
    // A radius of 2 equals half the 4-point height of both progress images, so their ends are
    // semicircles at this size.
    add("upload_progressView_progress.png", {QSize(12, 4), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), kAccent.lighter(115), kAccentDark, 2);
        }});
    add("upload_progressView_track.png", {QSize(12, 4), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), QColor(0x3a, 0x40, 0x50), QColor(0x2a, 0x2f, 0x3c), 2);
        }});
    add("picture_default.png", {QSize(60, 60), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), QColor(0x4a, 0x52, 0x66), QColor(0x33, 0x39, 0x4a), 4);
            photoIcon(p, QRectF(14, 14, 32, 32), QColor(0xd0, 0xd4, 0xde));
        }});
    // The tick's coordinates are fixed for the 24x24 size and do not follow s.
    add("picture_selectedStatus.png", {QSize(24, 24), [](QPainter& p, const QSizeF& s) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(kGreen);
            p.drawEllipse(QRectF(1, 1, s.width() - 2, s.height() - 2));
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(6.5, 12.5);
            tick.lineTo(10.5, 16.5);
            tick.lineTo(17.5, 8);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }});

    add("pre_bg5.png", {QSize(320, 568), [](QPainter& p, const QSizeF& s) {
            scenery(p, s, QColor(0x2a, 0x1c, 0x3f), QColor(0x0c, 0x10, 0x1c));
            text(p, QRectF(0, 440, s.width(), 40), QStringLiteral("Vantelor"), 28, Qt::white);
            text(p, QRectF(0, 478, s.width(), 24), QStringLiteral("手游录屏 · 一键分享"), 14, QColor(0xc8, 0xcc, 0xd8), false);
        }});
    // pre_0 to pre_5 cover welcomeCamera()'s frame range of 0 to 5.
    for (int i = 0; i <= 5; ++i)
        add(QStringLiteral("pre_%1.png").arg(i), welcomeCamera(i));
    add("pre_light1.png", welcomeLight(1));
    add("pre_light2.png", welcomeLight(2));

    // Names with non-ASCII characters are built with QStringLiteral, so they keep those characters
    // as file names.
    add(QStringLiteral("字母bg.png"), {QSize(44, 40), [](QPainter& p, const QSizeF& s) {
            buttonFace(p, s, kAccent, false, 8);
        }});
    add(QStringLiteral("新建btn.png"), {QSize(46, 28), [](QPainter& p, const QSizeF& s) {
            buttonFace(p, s, kAccent, false, 5);
            text(p, QRectF(QPointF(0, 0), s), QStringLiteral("新建"), 13);
        }});
    add(QStringLiteral("选择bg2.png"), {QSize(320, 44), [](QPainter& p, const QSizeF& s) {
            verticalGradient(p, QRectF(QPointF(0, 0), s), QColor(0xff, 0x7a, 0x1a, 110), QColor(0xff, 0x7a, 0x1a, 60));
        }});

    add("custom-dialog-background.png", {QSize(60, 60), [](QPainter& p, const QSizeF& s) {
            const QRectF r(1, 1, s.width() - 2, s.height() - 2);
            // The fill colours are slightly translucent (alpha 245), and the rounded outline is
            // drawn on the same 1-point-inset rectangle.
            verticalGradient(p, r, QColor(0x2c, 0x34, 0x4c, 245), QColor(0x14, 0x18, 0x24, 245), 10);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.drawRoundedRect(r, 10, 10);
        }});
    add("custom-button-normal.png", {QSize(40, 40), [](QPainter& p, const QSizeF& s) {
            buttonFace(p, s, kAccent, false, 6);
        }});
    add("custom-cancel-normal.png", {QSize(40, 40), [](QPainter& p, const QSizeF& s) {
            buttonFace(p, s, QColor(0x50, 0x58, 0x6c), false, 6);
        }});
    return images;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is set before QGuiApplication is constructed, so the generator runs
    // without a display. The application object itself is needed before fonts and painting on a
    // QImage can be used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an output directory the program prints usage and exits with 2, even when only --list
    // is wanted.
    if (argc < 2) {
        QTextStream(stderr) << "usage: image_generator OUTPUT_DIR [--list]\n";
        return 2;
    }
    const auto images = catalogue();
    // --list is recognised only as the second argument; it prints the names and writes no files.
    if (argc > 2 && QByteArray(argv[2]) == "--list") {
        QTextStream out(stdout);
        for (const auto& [name, image] : images)
            out << name << '\n';
        return 0;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the output directory and any missing parents; a directory that already
    // exists is left as it is.
    dir.mkpath(QStringLiteral("."));
    for (const auto& [name, image] : images) {
        // QImage contents start undefined, so the canvas is cleared to transparent first; a
        // 320x568 image becomes 640x1136 pixels.
        QImage canvas(image.points * kScale, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The scale is applied before draw() runs, so every painter works in points while the
        // pixels are kScale times denser.
        painter.scale(kScale, kScale);
        image.draw(painter, QSizeF(image.points));
        // Painting is ended before saving so the image is no longer held by an active painter.
        painter.end();
        // The first file that cannot be written stops the run with exit code 1; files written
        // before it remain.
        if (!canvas.save(dir.filePath(name), "PNG")) {
            QTextStream(stderr) << "cannot write " << dir.filePath(name) << '\n';
            return 1;
        }
    }
    return 0;
}
