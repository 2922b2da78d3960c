// Window layouts are designed in twips (1440 to the inch; 15 to a pixel at
// 96 dpi). These convert with the primary screen's logical dpi, so windows
// keep their designed proportions on larger screen settings.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Logical dots per inch of the primary screen (96 when there is none).
double ScreenDpi();

// Twips to pixels, rounded to the nearest pixel.
int TwipsToPixels(long long twips);
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);

// Pixels to twips, rounded to the nearest twip; 64-bit, so no window size
// overflows.
long long PixelsToTwips(int pixels);

// Places `widget` at the designed place inside its parent.
void PlaceInTwips(QWidget* widget, int left, int top, int width, int height);

// The nearest matches of the designed fonts: a sans-serif or serif family of
// the given point size (fractions kept), bold when asked.
QFont SansFont(double point_size, bool bold);
QFont SerifFont(double point_size, bool bold);
