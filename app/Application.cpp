#include "app/Application.h"

#include "util/MessageBox.h"
#include "util/UWgetUtils.h"

#include <QFileInfo>

#include <stdexcept>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

QString ApplicationTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    return QString::fromStdString(ApplicationTitleFromPath(QFileInfo(path).fileName().toStdString()));
}

QString ExceptionMessage(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void ReportException(std::exception_ptr error)
{
    ShowMessage(ApplicationTitle().toStdString(), ExceptionMessage(error).toStdString(), mb::IconError);
}
