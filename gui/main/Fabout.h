#pragma once

#include <QDialog>

#include <array>

class QLabel;

// The about box: our picture above eight lines of credits. Laid out, so it grows with the user's font and
// never puts a line over the picture or over another line.
class TfrmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAbout)

public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // The box at the default font; the smallest it gets.
    static constexpr int kClientWidth = 360;
    static constexpr int kClientHeight = 251;
    // The picture's part of it; the credits take the rest.
    static constexpr int kPictureHeight = 144;

    // Drawn at the window's device pixel ratio, when the box is first shown and again whenever its size
    // or that ratio changes.
    QLabel* Image = nullptr;
    std::array<QLabel*, 8> RxLabels {}; // RxLabel1 to RxLabel8
};
