#include "wizard/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QColor kNight(18, 32, 74);
const QColor kDusk(52, 92, 168);
const QColor kAmber(246, 178, 52);

// A play triangle inside a ring: the player's mark.
void DrawMark(QPainter& p, const QRectF& box) {
  QRadialGradient disc(box.center(), box.width() / 2);
  disc.setColorAt(0.0, kDusk.lighter(140));
  disc.setColorAt(1.0, kNight);
  p.setPen(QPen(kAmber, box.width() / 16));
  p.setBrush(disc);
  p.drawEllipse(
      box.adjusted(box.width() / 16, box.width() / 16, -box.width() / 16, -box.width() / 16));
  QPainterPath play;
  const qreal w = box.width();
  play.moveTo(box.left() + w * 0.40, box.top() + w * 0.28);
  play.lineTo(box.left() + w * 0.72, box.top() + w * 0.50);
  play.lineTo(box.left() + w * 0.40, box.top() + w * 0.72);
  play.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kAmber);
  p.drawPath(play);
}

}  // namespace

QPixmap DrawEmblem() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawMark(p, QRectF(0, 0, 64, 64));
  return pixmap;
}

QPixmap DrawBanner() {
  QPixmap pixmap(247, 67);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 247, 67);
  sky.setColorAt(0.0, kNight);
  sky.setColorAt(1.0, kDusk);
  p.fillRect(pixmap.rect(), sky);
  // Three sound waves leaving the mark.
  p.setPen(QPen(kAmber.darker(120), 2));
  for (int i = 0; i < 3; ++i) {
    p.drawArc(QRectF(24 + i * 8, 14 + i * 4, 40 - i * 8, 40 - i * 8), -60 * 16, 120 * 16);
  }
  DrawMark(p, QRectF(8, 10, 46, 46));
  QFont title("Sans Serif", 15, QFont::Bold);
  title.setPixelSize(22);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(70, 8, 172, 30), Qt::AlignLeft | Qt::AlignVCenter, "Halvenor");
  QFont sub("Sans Serif", 9);
  sub.setPixelSize(13);
  p.setFont(sub);
  p.setPen(kAmber);
  p.drawText(QRectF(72, 38, 172, 20), Qt::AlignLeft | Qt::AlignVCenter, "Player II");
  return pixmap;
}
