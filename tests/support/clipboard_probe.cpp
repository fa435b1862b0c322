// Prints the text of the X clipboard, as the program that owns it hands it over, and ends. Usage:
// clipboard_probe (on the xcb platform). The URL smoke test reads the job editor's URL field with it.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
