#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

int ShowQtMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.flags & mb::IconMask) {
    case mb::IconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mb::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case mb::IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    if ((request.flags & mb::ButtonMask) == mb::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        if ((request.flags & mb::DefButtonMask) == mb::DefButton2)
            box.setDefaultButton(QMessageBox::No);
        else
            box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mb::IdYes;
    case QMessageBox::No:
        return mb::IdNo;
    case QMessageBox::Cancel:
        return mb::IdCancel;
    default:
        return mb::IdOk;
    }
}

void InstallQtMessageBoxHandler()
{
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr)
            return mb::IdOk;
        if (QThread::currentThread() == app->thread())
            return ShowQtMessageBox(request);
        // Widgets live on the UI thread only: a box asked for elsewhere is shown there.
        int result = mb::IdOk;
        QMetaObject::invokeMethod(
            app, [&] { result = ShowQtMessageBox(request); }, Qt::BlockingQueuedConnection);
        return result;
    });
}
