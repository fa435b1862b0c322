#pragma once

#include <QString>

class QTabWidget;
class QWidget;

// Ctrl+Tab and Ctrl+PgDn show the next page of `pages`, Ctrl+Shift+Tab and Ctrl+PgUp the one before, from
// every control of `dialog`, its buttons included; the focus goes to the first control of the page shown.
// Installed once, after the dialog's controls are made; it lives as long as the dialog.
void InstallPageKeys(QWidget& dialog, QTabWidget& pages);

// The first control of `page` in the tab order that the Tab key would stop at, or null.
QWidget* FirstControlOf(QWidget& page);

// A caption as it reads, without the & that marks its access key ("&&" stays one "&").
QString WithoutAccessKey(const QString& caption);
