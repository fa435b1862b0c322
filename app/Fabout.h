#pragma once

#include <QDialog>

#include <array>

class QLabel;

// The about box: a picture of our own over the whole client area and eight lines of credits on it.
class TfrmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAbout)

public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    static constexpr int ClientWidth = 360;
    static constexpr int ClientHeight = 251;

    QLabel* Image = nullptr;
    std::array<QLabel*, 8> RxLabels {}; // RxLabel1 to RxLabel8

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The picture is painted when the box is first shown, not at start-up.
    void PaintPicture();
};
