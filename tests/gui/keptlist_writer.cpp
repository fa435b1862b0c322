// Keeps a job list in the file given as its argument and changes it over and over, each change written
// at once: one job more each time, up to a thousand, then from one again. The kill loop of tst_keptlist
// ends it with SIGKILL at random moments.

#include "gui/main/JobListModel.h"
#include "gui/main/JobListStore.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TJobListModel jobs;
    TJobListStore store(jobs, argv[1]);
    store.Load();
    for (;;) {
        if (jobs.rowCount() >= 1000)
            while (jobs.rowCount() > 1)
                jobs.RemoveJobRow(jobs.rowCount() - 1);
        auto record = std::make_unique<TWgetStartupInfo>();
        record->URL = "http://example.com/" + std::to_string(jobs.rowCount());
        const QString caption = QString::fromStdString(record->URL);
        jobs.AppendRow(caption, {}, std::move(record));
        store.Flush();
    }
}
