/*
 * Loads the skin's pictures by bitmap number. Load first tries a replacement file relative to the
 * current folder and falls back to the compiled-in SVG among the Qt resources. LoadFile renders
 * SVGs at whole device pixels for the given ratio and loads other formats as they are.
 * StatePicture and StripPart cut one equal-width slice from a horizontal strip and keep the
 * strip's ratio, so each slice's logical size stays right.
 */
#include "app/SkinPictures.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "app/SkinTable.h"

namespace zr::app {

namespace {

struct Replacement {
    int bitmap;
    const char* file;
};

// The pictures a user may replace by dropping a bitmap beside the program.
constexpr Replacement kReplacements[] = {
    {162, "UI/Open.bmp"},
    {149, "UI/Stop.bmp"},
    {152, "UI/Pause.bmp"},
    {153, "UI/Play.bmp"},
    {154, "UI/Save.bmp"},
    {155, "UI/Min.bmp"},
    {159, "UI/Next.bmp"},
    {160, "UI/Back.bmp"},
    {151, "UI/Exit.bmp"},
    {161, "UI/ToolBox.bmp"},
    {1005, "UI/Snapshot.bmp"},
    {189, "UI/Delete.bmp"},
    {bitmap::kBackground, "UI/bg.bmp"},
};

constexpr int kStateCount = 8;

QPixmap RenderSvg(const QString& path, qreal dpr) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    const QSize logical = renderer.defaultSize();
    if (logical.isEmpty()) return {};
    // Whole device pixels: the strip's parts must split evenly.
    const QSize device(static_cast<int>(std::lround(logical.width() * dpr)),
                       static_cast<int>(std::lround(logical.height() * dpr)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Device pixels divided by the ratio give the logical size: a 16 x 16 SVG at ratio 1.5 renders
    // to 24 x 24 and LogicalSize reports 16 x 16.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

}  // namespace

QString SkinPictures::ReplacementFile(int bitmap) {
    for (const Replacement& r : kReplacements)
        if (r.bitmap == bitmap) return QString::fromLatin1(r.file);
    return {};
}

QPixmap SkinPictures::LoadFile(const QString& path, qreal dpr) {
    // A non-positive ratio is replaced by 1, so the rendered size never rounds to zero or below.
    if (dpr <= 0) dpr = 1;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return RenderSvg(path, dpr);
    QPixmap pixmap(path);
    return pixmap;  // a bitmap keeps its own pixels (ratio 1)
}

QPixmap SkinPictures::Load(int bitmap, qreal dpr) {
    const QString replacement = ReplacementFile(bitmap);
    // A replacement that exists but fails to load still falls back to the built-in artwork.
    if (!replacement.isEmpty() && QFileInfo::exists(replacement)) {
        QPixmap pixmap = LoadFile(replacement, dpr);
        if (!pixmap.isNull()) return pixmap;
    }
    return LoadFile(QStringLiteral(":/skin/%1.svg").arg(bitmap), dpr);
}

QPixmap SkinPictures::StatePicture(int index, qreal dpr) {
    if (index < 0 || index >= kStateCount) return {};
    return StripPart(Load(bitmap::kStatePictures, dpr), index, kStateCount);
}

QPixmap SkinPictures::StripPart(const QPixmap& strip, int index, int count) {
    if (strip.isNull() || count <= 0 || index < 0 || index >= count) return {};
    // Integer division drops any remainder: a 130-pixel strip cut into 8 parts gives 16-pixel
    // parts, and the last 2 pixels belong to no part.
    const int partWidth = strip.width() / count;
    QPixmap part = strip.copy(index * partWidth, 0, partWidth, strip.height());
    part.setDevicePixelRatio(strip.devicePixelRatio());
    return part;
}

QSize SkinPictures::LogicalSize(const QPixmap& pixmap) {
    if (pixmap.isNull()) return {};
    const qreal dpr = pixmap.devicePixelRatio();
    // Rounded rather than truncated, so 24 device pixels at ratio 1.5 give exactly 16.
    return QSize(static_cast<int>(std::lround(pixmap.width() / dpr)),
                 static_cast<int>(std::lround(pixmap.height() / dpr)));
}

}  // namespace zr::app
