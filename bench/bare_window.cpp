// The yardstick for the start-up benchmark: the least a Qt Widgets program with the main window's shape
// does before its first paint. One main window with a menu bar, a list view and a status bar; no files,
// no dialogs, no settings.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"BareWindow"_s);
    window.resize(568, 267);
    // Titles only, so that the bar has the program's height without any entries behind it.
    for (const QString& title : {u"&File"_s, u"&Item"_s, u"&Options"_s, u"&Help"_s})
        window.menuBar()->addMenu(title);
    window.setCentralWidget(new QTreeView(&window));
    window.setStatusBar(new QStatusBar(&window));
    window.show();
    return QApplication::exec();
}
