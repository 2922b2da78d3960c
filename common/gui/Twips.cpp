/*
 * Converts between twips, at 1440 to the inch, and pixels at the screen's logical resolution, and
 * supplies matching fonts. The conversions all read ScreenDpi, so a layout scales with the primary
 * screen. They need a running GUI application to see the real value.
 */
#include "common/gui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <cmath>

namespace {

constexpr double kTwipsPerInch = 1440.0;

// Families with the narrow metrics of the designed fonts come first, so the
// designed control sizes hold their captions; the style hint is the fallback.
QFont DesignedFont(const QStringList& families, QFont::StyleHint hint, double point_size,
                   bool bold) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setPointSizeF(point_size);
  font.setBold(bold);
  return font;
}

}  // namespace

double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 0.0;
  // The fallback also keeps PixelsToTwips from dividing by zero.
  return dpi > 0.0 ? dpi : 96.0;
}

// Rounds to the nearest pixel: at 96 DPI a pixel is 15 twips, so 100 twips, or 6.67 pixels, become
// 7.
int TwipsToPixels(long long twips) {
  return static_cast<int>(std::lround(static_cast<double>(twips) * ScreenDpi() / kTwipsPerInch));
}

// Position and size are rounded separately, so a right edge can differ by a pixel from the
// converted sum.
QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

QSize TwipsSize(int width, int height) { return QSize(TwipsToPixels(width), TwipsToPixels(height)); }

// Not an exact inverse: at 96 DPI, 100 twips become 7 pixels and return as 105.
long long PixelsToTwips(int pixels) {
  return std::llround(static_cast<double>(pixels) * kTwipsPerInch / ScreenDpi());
}

void PlaceInTwips(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsRect(left, top, width, height));
}

QFont SansFont(double point_size, bool bold) {
  static const QStringList families = {"Liberation Sans", "Arial", "Nimbus Sans", "Helvetica",
                                       "DejaVu Sans", "Sans Serif"};
  return DesignedFont(families, QFont::SansSerif, point_size, bold);
}

QFont SerifFont(double point_size, bool bold) {
  static const QStringList families = {"Liberation Serif", "Times New Roman", "Nimbus Roman",
                                       "DejaVu Serif", "Serif"};
  return DesignedFont(families, QFont::Serif, point_size, bold);
}
