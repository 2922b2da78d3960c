#include "common/gui/Pictures.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// A rounded tile with a two-letter mark, the look both program icons share.
QPixmap IconTile(int size, const QColor& top, const QColor& bottom, const QString& mark) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, size);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  const double margin = size / 16.0;
  painter.setBrush(gradient);
  painter.setPen(QPen(bottom.darker(140), size / 32.0));
  painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                          size / 6.0, size / 6.0);
  // A wave across the lower part: water for both programs.
  QPainterPath wave;
  wave.moveTo(margin * 2, size * 0.72);
  wave.cubicTo(size * 0.35, size * 0.60, size * 0.55, size * 0.86, size - margin * 2, size * 0.70);
  painter.setPen(QPen(QColor(255, 255, 255, 200), size / 14.0, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(wave);
  QFont font;
  font.setBold(true);
  font.setPixelSize(size * 2 / 5);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, size * 0.08, size, size * 0.55), Qt::AlignCenter, mark);
  return pixmap;
}

QIcon IconOfSizes(const QColor& top, const QColor& bottom, const QString& mark) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconTile(size, top, bottom, mark));
  return icon;
}

}  // namespace

QPixmap OpenFolderPicture() {
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QColor outline(96, 72, 0);
  // The back of the folder with its tab.
  painter.setPen(outline);
  painter.setBrush(QColor(230, 190, 60));
  painter.drawPolygon(QPolygonF({{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {1, 13}}));
  // The open front flap, tilted towards the viewer.
  painter.setBrush(QColor(255, 225, 110));
  painter.drawPolygon(QPolygonF({{3, 7}, {15, 7}, {12, 13}, {1, 13}}));
  // An arrow above the folder: "open".
  painter.setPen(QColor(0, 0, 160));
  painter.drawLine(9, 0, 13, 0);
  painter.drawLine(13, 0, 13, 3);
  painter.drawLine(12, 2, 14, 2);
  return pixmap;
}

QIcon VadrelIcon() { return IconOfSizes(QColor(70, 140, 210), QColor(20, 70, 140), "V"); }

QIcon QuillmereIcon() { return IconOfSizes(QColor(90, 170, 120), QColor(30, 100, 60), "Q"); }
