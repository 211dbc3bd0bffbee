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

const char LicenceAgreement[] =
    "HALVENOR PLAYER II - LICENCE AGREEMENT\n"
    "\n"
    "Please read this agreement before you install the software. By installing it you accept "
    "these terms.\n"
    "\n"
    "1. Grant. You may install and use Halvenor Player II and Halvenor Editor II on any number "
    "of computers that you own or control, for private or business use.\n"
    "\n"
    "2. Copies. You may pass on the complete, unchanged distribution (setup.exe, qzrinst.ilb "
    "and UnzDll.dll) free of charge. You may not sell it or pass on parts of it.\n"
    "\n"
    "3. Restrictions. You may not decompile, disassemble or otherwise reverse engineer the "
    "software, except where the law permits it despite this restriction.\n"
    "\n"
    "4. Media. Sample video and audio files that come with the player are for demonstration "
    "only and may not be redistributed on their own.\n"
    "\n"
    "5. No warranty. The software is provided \"as is\", without warranty of any kind. The "
    "authors are not liable for any damage that arises from its use, to the extent the law "
    "allows.\n"
    "\n"
    "6. Ending. This licence ends when you break its terms; you must then remove the software. "
    "Use the Uninstall choice of this setup program to do so.\n"
    "\n"
    "If you do not accept this agreement, press 'Exit' now.\n";
