/*
 * Lays out the fixed-size about box: a picture label over the whole client area with eight text
 * labels above it. The constructor places the texts from a table of positions but leaves the
 * picture empty. The first showEvent finds no pixmap and has PaintPicture draw one, which later
 * showings reuse.
 */
#include "app/Fabout.h"

#include "app/Application.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
struct LabelPlace
{
    int top;
    bool right;
};
// Five left-aligned lines at left 16, three right-aligned ones ending at 348.
constexpr std::array<LabelPlace, 8> kPlaces {
    {{152, false}, {168, false}, {184, false}, {200, false}, {216, false}, {184, true}, {200, true}, {216, true}}};
} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);
    KeepModalDialogRestored(*this);

    // Created before the text labels, because later siblings are stacked above earlier ones; made
    // last, the picture would cover the credits.
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(0, 0, ClientWidth, ClientHeight);

    // Left and right lines share rows, so each stays short.
    const QString texts[8] = {
        QStringLiteral("Marlobe %1").arg(QStringLiteral(MARLOBE_VERSION)),
        QStringLiteral("A front end for GNU Wget"),
        QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())),
        QStringLiteral("MIT licence"),
        QStringLiteral("Problems: the issue tracker"),
        QStringLiteral("Program: Dravolt"),
        QStringLiteral("\u00a9 2026"),
        QStringLiteral("The Marlobe developers"),
    };
    QPalette navy;
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    // One index runs through texts, kPlaces and RxLabels, so the three must keep the same length
    // and order.
    for (std::size_t i = 0; i < RxLabels.size(); ++i) {
        auto* label = new QLabel(texts[i], this);
        label->setObjectName(QStringLiteral("RxLabel%1").arg(i + 1));
        label->setPalette(navy);
        label->setAttribute(Qt::WA_TranslucentBackground);
        // Must come before the placing below, which needs the final width: a right-hand label 100
        // pixels wide is moved to x = 248 so that it ends at 348.
        label->adjustSize();
        const LabelPlace place = kPlaces[i];
        if (place.right) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->move(348 - label->width(), place.top);
        } else {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->move(16, place.top);
        }
        RxLabels[i] = label;
    }
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::showEvent(QShowEvent* event)
{
    // A null pixmap means not painted yet.
    if (Image->pixmap().isNull())
        PaintPicture();
    QDialog::showEvent(event);
}

void TfrmAbout::PaintPicture()
{
    // A new pixmap has undefined content; the gradient fill below covers all of it.
    QPixmap picture(ClientWidth, ClientHeight);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, ClientHeight);
    sky.setColorAt(0.0, QColor(0x2b, 0x5f, 0x9e));
    sky.setColorAt(0.55, QColor(0xa8, 0xc8, 0xe8));
    // The stops at 0.55 and 0.56 lie so close that the blue breaks off into cream like a horizon:
    // with a height of 251 that is between y = 138 and y = 141, just above the tray line at 142.
    sky.setColorAt(0.56, QColor(0xf4, 0xf1, 0xe8));
    sky.setColorAt(1.0, QColor(0xe8, 0xe2, 0xd0));
    p.fillRect(picture.rect(), sky);

    // A stream of packets falling into a tray: the program's picture of a download.
    p.setPen(Qt::NoPen);
    // Each packet is larger, lower and more opaque than the one before: size runs from 10 to 22,
    // the top from 8 to 86 and alpha from 90 to 210.
    for (int i = 0; i < 7; ++i) {
        const int size = 10 + i * 2;
        p.setBrush(QColor(255, 255, 255, 90 + i * 20));
        p.drawRoundedRect(QRectF(170 - size / 2.0, 8 + i * 13, size, size * 0.6), 3, 3);
    }
    QPainterPath arrow;
    arrow.moveTo(160, 88);
    arrow.lineTo(200, 88);
    arrow.lineTo(200, 104);
    arrow.lineTo(220, 104);
    // The tip, 6 pixels above the tray line.
    arrow.lineTo(180, 136);
    arrow.lineTo(140, 104);
    arrow.lineTo(160, 104);
    arrow.closeSubpath();
    p.setBrush(QColor(0xff, 0xb3, 0x2e));
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x00), 2));
    p.drawPath(arrow);
    p.setPen(QPen(QColor(0, 0, 128), 3));
    p.drawLine(130, 142, 230, 142);

    QFont title = font();
    title.setPointSize(20);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(16, 20, 140, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Marlobe"));
    // The painter has to let go of the pixmap before the label takes it.
    p.end();
    Image->setPixmap(picture);
}
