// A Qt plugin that lets the Windows smoke test see what the program it drives by keys shows: loaded into
// Dravolt.exe by "-plugin uiprobe:<file>" (Qt takes that argument before the program sees its arguments),
// it writes into <file>, whenever it changes, in UTF-8 with the fields separated by tabs:
//
//   focus <TAB> title of the active window <TAB> object name of the focus widget <TAB> checked | unchecked | -
//         <TAB> object name of the open menu (empty when none is open)
//   row <TAB> URL <TAB> status <TAB> tip of the status cell <TAB> Progress cell <TAB> Size cell
//         (one line per row of the job list; a line break inside a text reads " | ")
//   output <TAB> title <TAB> the text (one line per open output window, line breaks as " | ")
//
// The file is replaced whole, so that a reader never sees half of it.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QGenericPlugin>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringList>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class UiProbe final : public QObject
{
public:
    explicit UiProbe(const QString& file)
        : file_(file)
    {
        // Polled: the windows are made after the plugin, and the probe needs to know nothing of the program.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { Poll(); });
        timer->start(100);
    }

private:
    static QString FocusLine()
    {
        const QWidget* window = QApplication::activeWindow();
        const QWidget* focus = QApplication::focusWidget();
        QString state = u"-"_s;
        if (const auto* button = qobject_cast<const QAbstractButton*>(focus);
            button != nullptr && button->isCheckable())
            state = button->isChecked() ? u"checked"_s : u"unchecked"_s;
        const QWidget* popup = QApplication::activePopupWidget();
        return u"focus\t"_s + (window != nullptr ? window->windowTitle() : QString()) + '\t'_L1
            + (focus != nullptr ? focus->objectName() : QString()) + '\t'_L1 + state + '\t'_L1
            + (popup != nullptr ? popup->objectName() : QString()) + '\n'_L1;
    }

    void Poll()
    {
        QString text = FocusLine();
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* view = qobject_cast<QAbstractItemView*>(widget);
            if (view == nullptr || view->objectName() != u"lstvURL"_s || view->model() == nullptr)
                continue;
            const QAbstractItemModel& model = *view->model();
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex status = model.index(row, 1);
                QStringList fields = {u"row"_s, model.index(row, 0).data().toString(), status.data().toString(),
                    status.data(Qt::ToolTipRole).toString(), model.index(row, 3).data().toString(),
                    model.index(row, 4).data().toString()};
                for (QString& field : fields)
                    field.replace(u'\n', u" | "_s);
                text += fields.join(u'\t') + u'\n';
            }
        }
        // The output windows that are open: their title and what they show.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != u"frmOutput"_s || !widget->isVisible())
                continue;
            const auto* edit = widget->findChild<const QPlainTextEdit*>(u"edtOutput"_s);
            QString shownText = edit != nullptr ? edit->toPlainText() : QString();
            shownText.replace(u'\n', u" | "_s).replace(u'\t', u' ');
            text += u"output\t"_s + widget->windowTitle() + u'\t' + shownText + u'\n';
        }
        if (written_ && text == last_)
            return;
        QSaveFile out(file_);
        if (out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) >= 0 && out.commit()) {
            last_ = text;
            written_ = true;
        }
    }

    QString file_;
    QString last_;
    bool written_ = false;
};

class UiProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ui_probe.json")

public:
    // "-plugin uiprobe:<file>": the text after the colon names the file the probe writes.
    QObject* create(const QString& key, const QString& shownFile) override
    {
        return key == u"uiprobe"_s && !shownFile.isEmpty() ? new UiProbe(shownFile) : nullptr;
    }
};

} // namespace

#include "ui_probe.moc"
