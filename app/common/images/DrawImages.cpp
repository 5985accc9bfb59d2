// Draws the program's pictures (tool-bar and menu images, the logo) into PNG files.
// Not part of the build; the PNGs beside it are its output. To redraw them:
//   g++ -std=c++20 -fPIC DrawImages.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

using Draw = std::function<void(QPainter &)>;

// These colours are built from plain numbers, which needs no QGuiApplication, so they may be
// constructed before main() starts.
const QColor Ink(40, 44, 52);
const QColor Paper(250, 250, 246);
const QColor Accent(32, 110, 190);
const QColor Warm(214, 140, 40);
const QColor Alarm(200, 50, 40);

// Square caps and mitred joins close the corners of outlines. A line of width 1 is centred on its
// coordinate, so one at 1.5 covers exactly 1 to 2. That is why most coordinates end in .5: the
// edges stay sharp at both scales.
QPen ink(qreal w = 1.0)
{
    return QPen(Ink, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// Every image is drawn on a 16 x 16 grid and rendered at 1x and 2x.
void save(const QString &dir, const QString &name, const Draw &draw)
{
    for (int scale : { 1, 2 }) {
        QImage img(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be filled before anything is drawn with
        // antialiasing over it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The scale lets each drawing function work in grid units and know nothing of the real
        // size: at scale 2 the same calls fill 32 x 32 pixels.
        p.scale(scale, scale);
        draw(p);
        // The painter must let go of the image before the file is written.
        p.end();
        img.save(dir + QLatin1Char('/') + name + (scale == 2 ? QStringLiteral("@2x") : QString())
                 + QStringLiteral(".png"));
    }
}

// The opaque paper brush hides whatever lies below, which lets later windows overlap earlier ones.
// The title bar starts half a unit in, at the inner edge of the outline.
void window(QPainter &p, const QRectF &r, const QColor &bar)
{
    p.setPen(ink());
    p.setBrush(Paper);
    p.drawRect(r);
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, 2.5), bar);
}

// `rows` includes the shaded header row and must be at least 1, since the height is divided by it.
// With a height of 13 and 5 rows each row is 2.6 high, and the header fill of 2.1 ends exactly on
// the first inner line.
void grid(QPainter &p, const QRectF &r, int rows)
{
    p.setPen(ink());
    p.setBrush(Paper);
    p.drawRect(r);
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, r.height() / rows - 0.5),
               QColor(200, 214, 232));
    p.setPen(QPen(Ink, 0.6));
    // Starts at 1 because the outline already draws the outer edges: 5 rows need 4 inner lines.
    for (int i = 1; i < rows; ++i) {
        const qreal y = r.top() + r.height() * i / rows;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    const qreal x = r.left() + r.width() * 0.4;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
}

void curve(QPainter &p, const QRectF &r)
{
    p.setPen(ink());
    p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    QPainterPath path;
    path.moveTo(r.left() + 1, r.bottom() - r.height() * 0.3);
    // The first control point lies above the top and the second below the bottom, which bends the
    // line up and then down before it rises to its end. The curve itself does not reach the
    // control points.
    path.cubicTo(r.left() + r.width() * 0.35, r.top() - 1, r.left() + r.width() * 0.55,
                 r.bottom() + 1, r.right(), r.top() + 1);
    // drawPath() also fills an open path with the current brush, so a brush left by the caller
    // would colour the area under the curve.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Alarm, 1.4));
    p.drawPath(path);
}

// Works in pixels at one fixed size on an opaque ground, not on the 16 x 16 grid of save(). Later
// shapes cover earlier ones, so the order of the calls matters.
void logo(const QString &dir)
{
    // A hand-held detector: rounded body, display with two bars, a sensor grille on top.
    QImage img(220, 240, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(236, 240, 244));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the image, not the body: the body lies at 50 to 170 and so shows only the
    // middle part of the colour range.
    QLinearGradient body(0, 0, 220, 0);
    body.setColorAt(0, QColor(250, 176, 40));
    body.setColorAt(1, QColor(206, 120, 20));
    p.setPen(QPen(Ink, 4));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(50, 30, 120, 190), 22, 22);
    p.setBrush(QColor(60, 64, 72));
    // Drawn after the body and overlapping it from 30 to 42, so it hides the body's outline there.
    p.drawRoundedRect(QRectF(78, 12, 64, 30), 8, 8);
    p.setPen(QPen(QColor(200, 200, 200), 3));
    for (int x = 88; x <= 132; x += 11)
        p.drawLine(x, 19, x, 35);
    p.setPen(QPen(Ink, 3));
    p.setBrush(QColor(190, 226, 200));
    p.drawRect(QRectF(66, 60, 88, 70));
    p.fillRect(QRectF(74, 72, 56, 12), QColor(40, 90, 60));
    p.fillRect(QRectF(74, 94, 38, 12), QColor(40, 90, 60));
    p.fillRect(QRectF(74, 116, 20, 6), Alarm);
    p.setBrush(QColor(60, 64, 72));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(80 + i * 30, 160), 9, 9);
    QFont f(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps the lettering the same whatever the screen resolution is.
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(50, 178, 120, 36), Qt::AlignCenter, QStringLiteral("K II"));
    p.end();
    img.save(dir + QStringLiteral("/logo.png"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before logo() draws text, because Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go to the current folder. The folder must exist already,
    // since QImage::save() creates none.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    save(dir, QStringLiteral("open"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(Warm);
        QPolygonF back({ { 1.5, 3.5 }, { 6, 3.5 }, { 7.5, 5 }, { 13.5, 5 }, { 13.5, 13.5 },
                         { 1.5, 13.5 } });
        p.drawPolygon(back);
        p.setBrush(QColor(246, 200, 100));
        // The slanted front goes on last and covers the lower part of the back.
        p.drawPolygon(QPolygonF({ { 1.5, 13.5 }, { 4, 7.5 }, { 15.5, 7.5 }, { 13.5, 13.5 } }));
    });
    save(dir, QStringLiteral("print"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 174, 182));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 5), 1, 1);
        p.setBrush(Paper);
        // Painted over the printer's body, whose lower edge is at 11.5, so the sheet seems to come
        // out of it.
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        p.fillRect(QRectF(12, 8, 1.5, 1.5), QColor(60, 180, 80));
        p.setPen(QPen(Ink, 0.6));
        p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
        p.drawLine(QPointF(6, 13), QPointF(9, 13));
    });
    save(dir, QStringLiteral("tilehorizontal"), [](QPainter &p) {
        // The lower edge at 7.5 and the next upper edge at 8.5 put the two outlines side by side,
        // 7 to 8 and 8 to 9.
        window(p, QRectF(1.5, 1.5, 13, 6), Accent);
        window(p, QRectF(1.5, 8.5, 13, 6), Accent);
    });
    save(dir, QStringLiteral("cascade"), [](QPainter &p) {
        // Each window is 3 lower than the one before, enough to leave the title bar of the covered
        // window in sight.
        window(p, QRectF(1.5, 1.5, 9, 7), Accent);
        window(p, QRectF(3.5, 4.5, 9, 7), Accent);
        window(p, QRectF(5.5, 7.5, 9, 7), Accent);
    });
    save(dir, QStringLiteral("tilevertical"), [](QPainter &p) {
        window(p, QRectF(1.5, 1.5, 6, 13), Accent);
        window(p, QRectF(8.5, 1.5, 6, 13), Accent);
    });
    save(dir, QStringLiteral("save"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(Accent);
        p.drawPolygon(QPolygonF({ { 1.5, 1.5 }, { 12.5, 1.5 }, { 14.5, 3.5 }, { 14.5, 14.5 },
                                  { 1.5, 14.5 } }));
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        // fillRect() takes its own colour and leaves pen and brush alone, so the next rectangle is
        // still filled with Paper.
        p.fillRect(QRectF(9, 2.5, 1.5, 3), Ink);
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
    });
    save(dir, QStringLiteral("tableview"), [](QPainter &p) { grid(p, QRectF(1.5, 1.5, 13, 13), 5); });
    save(dir, QStringLiteral("graphtableview"), [](QPainter &p) {
        curve(p, QRectF(2, 1.5, 12.5, 6));
        grid(p, QRectF(1.5, 9.5, 13, 5), 2);
    });
    save(dir, QStringLiteral("graphview"), [](QPainter &p) { curve(p, QRectF(2, 2, 12.5, 12)); });
    save(dir, QStringLiteral("exit"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setBrush(Paper);
        p.drawEllipse(QPointF(8, 8.5), 0.8, 0.8);
        p.setPen(QPen(Alarm, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow starts inside the door and crosses its right edge at 9.5, so it must be drawn
        // after the door.
        p.drawLine(QPointF(8.5, 8), QPointF(14.5, 8));
        p.drawPolyline(QPolygonF({ { 12, 5.5 }, { 14.5, 8 }, { 12, 10.5 } }));
    });
    save(dir, QStringLiteral("internet"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(QColor(200, 226, 246));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Accent, 0.8));
        p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // At 3.2 from the centre the circle of radius 6.5 is about 5.66 wide to each side, so
        // lines of 5.4 stay inside it.
        p.drawLine(QPointF(2.6, 4.8), QPointF(13.4, 4.8));
        p.drawLine(QPointF(2.6, 11.2), QPointF(13.4, 11.2));
    });
    save(dir, QStringLiteral("mail"), [](QPainter &p) {
        p.setPen(ink());
        p.setBrush(Paper);
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.setBrush(QColor(230, 232, 236));
        p.drawPolygon(QPolygonF({ { 1.5, 3.5 }, { 8, 9 }, { 14.5, 3.5 } }));
        p.setPen(QPen(Ink, 0.6));
        // The fold lines stop at 7.8, where they meet the slanted edge of the flap.
        p.drawLine(QPointF(1.5, 12.5), QPointF(6.5, 7.8));
        p.drawLine(QPointF(14.5, 12.5), QPointF(9.5, 7.8));
    });
    logo(dir);
    return 0;
}
