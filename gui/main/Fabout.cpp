#include "gui/main/Fabout.h"

#include "gui/ui/Application.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
struct LabelPlace
{
    int row;
    bool right;
};
// Five left-aligned lines, and three right-aligned ones beside the last three of them.
constexpr std::array<LabelPlace, 8> kPlaces {
    {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {2, true}, {3, true}, {4, true}}};

const QColor kNavy(0, 0, 128);
const QColor kPaper(0xf4, 0xf1, 0xe8);

// The picture, painted for its widget's size and pixel ratio rather than scaled from a fixed bitmap.
class TAboutPicture final : public QLabel
{
public:
    explicit TAboutPicture(QWidget* parent)
        : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {TfrmAbout::kClientWidth, TfrmAbout::kPictureHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
#endif
            if (isVisible())
                Repaint();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    void Repaint()
    {
        const qreal ratio = devicePixelRatioF();
        const QPixmap& old = pixmap();
        if (!old.isNull() && old.devicePixelRatio() == ratio && old.deviceIndependentSize().toSize() == size())
            return;
        setPixmap(Paint(size(), ratio));
    }

    static QPixmap Paint(QSize size, qreal ratio)
    {
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);

        const int h = size.height();
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0.0, QColor(0x2b, 0x5f, 0x9e));
        sky.setColorAt(0.95, QColor(0xa8, 0xc8, 0xe8));
        sky.setColorAt(0.96, kPaper);
        sky.setColorAt(1.0, kPaper);
        p.fillRect(QRect(QPoint(0, 0), size), sky);

        // A stream of packets falling into a tray: the program's picture of a download. The art keeps its
        // width at the default font and sits in the middle when the box is wider.
        p.translate((size.width() - TfrmAbout::kClientWidth) / 2.0, 0);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            const int side = 10 + i * 2;
            p.setBrush(QColor(255, 255, 255, 90 + i * 20));
            p.drawRoundedRect(QRectF(170 - side / 2.0, 8 + i * 13, side, side * 0.6), 3, 3);
        }
        QPainterPath arrow;
        arrow.moveTo(160, 88);
        arrow.lineTo(200, 88);
        arrow.lineTo(200, 104);
        arrow.lineTo(220, 104);
        arrow.lineTo(180, 136);
        arrow.lineTo(140, 104);
        arrow.lineTo(160, 104);
        arrow.closeSubpath();
        p.setBrush(QColor(0xff, 0xb3, 0x2e));
        p.setPen(QPen(QColor(0x7a, 0x4a, 0x00), 2));
        p.drawPath(arrow);
        p.setPen(QPen(kNavy, 3));
        p.drawLine(130, 140, 230, 140);

        // Part of the picture, so it keeps the picture's scale and not the user's font size.
        QFont title;
        title.setPixelSize(26);
        title.setBold(true);
        p.setFont(title);
        p.setPen(QColor(255, 255, 255));
        p.drawText(QRect(16, 20, 140, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, u"Marlobe"_s);
        p.end();
        return picture;
    }
};
} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(u"About"_s);
    setModal(true);
    KeepModalDialogRestored(*this);

    Image = new TAboutPicture(this);
    Image->setObjectName(u"Image"_s);

    // The credits stand on the picture's paper, navy on light in any palette, as the picture was drawn.
    auto* credits = new QWidget(this);
    credits->setObjectName(u"Credits"_s);
    QPalette paper = credits->palette();
    paper.setColor(QPalette::Window, kPaper);
    paper.setColor(QPalette::WindowText, kNavy);
    credits->setPalette(paper);
    credits->setAutoFillBackground(true);
    credits->setMinimumSize(kClientWidth, kClientHeight - kPictureHeight);
    auto* grid = new QGridLayout(credits);
    grid->setContentsMargins(16, 8, 12, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);

    // Left and right lines share rows, so each stays short.
    const QString texts[8] = {
        u"Marlobe %1"_s.arg(QLatin1StringView(MARLOBE_VERSION)),
        u"A front end for GNU Wget"_s,
        u"Qt %1"_s.arg(QString::fromLatin1(qVersion())),
        u"MIT licence"_s,
        u"Problems: the issue tracker"_s,
        u"Program: Dravolt"_s,
        u"\u00a9 2026"_s,
        u"The Marlobe developers"_s,
    };
    for (std::size_t i = 0; i < RxLabels.size(); ++i) {
        auto* label = new QLabel(texts[i], credits);
        label->setObjectName(u"RxLabel%1"_s.arg(i + 1));
        const LabelPlace place = kPlaces[i];
        const Qt::Alignment side = place.right ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(side | Qt::AlignVCenter);
        // The first two rows have no right-hand line, so theirs may run across both columns.
        const int columns = place.right || place.row > 1 ? 1 : 2;
        grid->addWidget(label, place.row, place.right ? 1 : 0, 1, columns, side | Qt::AlignVCenter);
        RxLabels[i] = label;
    }
    // Spare height goes below the lines, not between them.
    grid->setRowStretch(5, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image);
    layout->addWidget(credits);
    // A dialog border: the box takes the size its contents ask for, at least kClientWidth x kClientHeight.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmAbout::~TfrmAbout() = default;
