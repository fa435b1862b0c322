#pragma once

#include <QLineEdit>

class QAction;

// A text edit for a folder, with a button that opens the folder browse dialog.
class TDirectoryEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDirectoryEdit)

public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);
    ~TDirectoryEdit() override;
    void Browse();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* browse_ = nullptr;
};
