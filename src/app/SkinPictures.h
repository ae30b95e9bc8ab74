#pragma once
// The skin's pictures by bitmap number: the compiled-in artwork
// (:/skin/<number>.svg) rendered for the device pixel ratio, or, for the
// twelve pictures that may be replaced, "UI/<name>.bmp" relative to the
// current folder when that file loads.
#include <QPixmap>
#include <QSize>
#include <QString>

namespace zr::app {

class SkinPictures {
  public:
    // "UI/Open.bmp" and the like for a replaceable picture, else "".
    static QString ReplacementFile(int bitmap);
    // The picture at its natural size (logical pixels) rendered for `dpr`;
    // a null pixmap when neither a replacement nor the artwork exists.
    static QPixmap Load(int bitmap, qreal dpr);
    // The same from a given file (.svg rendered for dpr, other formats as
    // they are).
    static QPixmap LoadFile(const QString& path, qreal dpr);
    // Picture `index` (0..7) of the 16 x 16 state strip (bitmap 165).
    static QPixmap StatePicture(int index, qreal dpr);
    // Part `index` of `count` equal parts of a horizontal strip.
    static QPixmap StripPart(const QPixmap& strip, int index, int count);
    // The natural size of a picture in logical pixels.
    static QSize LogicalSize(const QPixmap& pixmap);
};

}  // namespace zr::app
