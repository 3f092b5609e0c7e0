// Start-up with full Favorites and History tables against an empty start.
//
//   bench_startup_records [ROWS] [RUNS]
//
// Two program folders are made under the temporary folder: one whose tables
// are empty, one whose Favorites and History tables hold ROWS rows each
// (default 100000). The main window is then started RUNS times in each
// (alternating, default 5), from construction to its first painted frame, and
// the medians are printed with their ratio, and when the lists, which go on
// filling from the event loop, held every row. Last, the filled History and
// Favorites lists are scrolled from top to bottom, one frame per step, and the
// time per frame is printed.
#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "common/DateTimeText.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "files/FilesCore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

// Answers every question with no, and every request for text, files or a folder with nothing. It
// prints errors to standard error, so no start waits on a dialog.
class SilentPrompter : public Prompter
{
public:
    bool askYesNo(const QString &) override { return false; }
    void notify(const QString &) override { }
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QStringList openFiles(const QString &, const QString &, bool, int) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
};

// Rows go straight into the table files in one transaction: a fixture, not
// what is being measured.
void fill(const QString &file, const QString &table, int rows, bool history)
{
    // Uses its own connection name, so the fill neither takes nor disturbs Qt's default
    // connection.
    const QString name = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
        // One transaction for all rows, so 100000 rows are written with one commit instead of one
        // commit each.
        db.transaction();
        QSqlQuery q(db);
        // Values are bound by position, in the column order listed here. For History that is
        // FileName, FilePath, SentRecvd, RemoteUser, DateCreated.
        q.prepare(history ? QStringLiteral("INSERT INTO \"%1\" (\"FileName\", \"FilePath\", \"SentRecvd\", "
                                           "\"RemoteUser\", \"DateCreated\") VALUES (?, ?, ?, ?, ?)")
                                .arg(table)
                          : QStringLiteral("INSERT INTO \"%1\" (\"FileName\", \"FilePath\", \"DateCreated\") "
                                           "VALUES (?, ?, ?)")
                                .arg(table));
        // One creation time for every row, read once.
        const QString when = dateTimeText(QDateTime::currentDateTime());
        for (int i = 0; i < rows; ++i) {
            // Row 42 becomes holiday_photo_000042.jpg: six digits, padded with zeros.
            const QString fileName = QStringLiteral("holiday_photo_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            q.addBindValue(fileName);
            q.addBindValue(QStringLiteral("/home/ann/Tovalen/Files/") + fileName);
            if (history) {
                // Even rows get R and odd rows S. RemoteUser cycles from peer0 to peer39.
                q.addBindValue(i % 2 ? QStringLiteral("S") : QStringLiteral("R"));
                q.addBindValue(QStringLiteral("peer%1").arg(i % 40));
            }
            q.addBindValue(when);
            if (!q.exec())
                qFatal("insert failed: %s", qPrintable(q.lastError().text()));
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
}

struct StartFigures
{
    double firstFrame = 0; // construction to the first painted frame
    double listsFull = 0; // construction until both lists hold every row
    // The History rows the list held once filling stopped, printed as the listed count.
    int historyRows = 0;
};

// True while either list is still being filled from the event loop; both the start and the scroll
// wait on it.
bool filling(const MainWindow &w)
{
    const Records &records = const_cast<MainWindow &>(w).chatShare().files().records;
    return records.historyList.isFilling() || records.favoritesList.isFilling();
}

StartFigures startOnce(const QString &folder, Prompter &prompter, Clock &clock)
{
    // The program's tables are found in the current folder, so this picks the empty or the filled
    // set.
    QDir::setCurrent(folder);
    QElapsedTimer timer;
    // Timing starts before the windows are constructed.
    timer.start();
    StartFigures out;
    {
        ProgramWindows windows(prompter, clock, [] { return 1; });
        windows.mainWindow->show();
        if (!QTest::qWaitForWindowExposed(windows.mainWindow.get()))
            qFatal("the window was never shown");
        // Forces a paint now, so firstFrame includes one painted frame and not only an exposed
        // window.
        windows.mainWindow->repaint();
        out.firstFrame = timer.nsecsElapsed() / 1e6;
        // Keeps running events, since the lists fill from the event loop, until both lists are
        // complete.
        while (filling(*windows.mainWindow))
            QCoreApplication::processEvents();
        out.listsFull = timer.nsecsElapsed() / 1e6;
        out.historyRows = windows.mainWindow->chatShare().files().records.historyList.count();
    }
    // Lets the events the closed windows left behind be handled before the next start.
    QCoreApplication::processEvents();
    return out;
}

struct ScrollFigures
{
    double mean = 0, max = 0;
    int frames = 0;
};

// One frame per step from the top of the list to its bottom.
ScrollFigures scroll(QListView *list)
{
    ScrollFigures f;
    QScrollBar *bar = list->verticalScrollBar();
    // Steps 0 to 300 inclusive give 301 frames.
    const int steps = 300;
    double total = 0;
    for (int i = 0; i <= steps; ++i) {
        QElapsedTimer t;
        t.start();
        // Computed in qint64: a maximum of 10000000 times 300 is 3000000000, beyond int.
        bar->setValue(int(qint64(bar->maximum()) * i / steps));
        // repaint() paints at once, so each time covers both the scroll and its frame.
        list->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        total += ms;
        f.max = std::max(f.max, ms);
        ++f.frames;
    }
    f.mean = total / f.frames;
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    // Without a display, Qt uses the offscreen platform; a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchCommandLine line(
        QStringLiteral("Start-up with full Favorites and History tables against an empty start: the main "
                       "window is started RUNS times in each of two program folders (tables empty, and "
                       "ROWS rows in Favorites and History), from construction to its first painted frame; "
                       "prints the medians, their ratio and when the lists held every row, then the time "
                       "per frame while the filled lists are scrolled from top to bottom."),
        QStringLiteral("0 after the figures are printed; the program aborts when the tables cannot be "
                       "filled."));
    line.addPositional(QStringLiteral("ROWS"), QStringLiteral("rows in each filled table (default 100000)"));
    line.addPositional(QStringLiteral("RUNS"), QStringLiteral("starts in each folder (default 5)"));
    // Parsed before the QApplication exists, so --help and usage errors end the run before any
    // window is made.
    line.parse(argc, argv);
    // ROWS runs from 1 to 10000000 (default 100000) and RUNS from 1 to 1000 (default 5). Anything
    // else ends with the usage error.
    const int rows = int(line.positional(0, 100000, 1, 10000000));
    const int runs = int(line.positional(1, 5, 1, 1000));
    QApplication app(argc, argv);

    QTemporaryDir root;
    const QString empty = root.filePath(QStringLiteral("empty"));
    const QString filled = root.filePath(QStringLiteral("filled"));
    QDir().mkpath(empty);
    QDir().mkpath(filled);
    SilentPrompter prompter;
    SystemClock clock;
    // A first start makes the table files in both folders.
    startOnce(empty, prompter, clock);
    startOnce(filled, prompter, clock);
    fill(filled + QStringLiteral("/Favorites.cds"), QStringLiteral("Favorites"), rows, false);
    fill(filled + QStringLiteral("/History.cds"), QStringLiteral("History"), rows, true);

    QList<double> e, f, full;
    int listed = 0;
    // Empty and filled starts alternate, so both meet the same state of the machine.
    for (int i = 0; i < runs; ++i) {
        e.push_back(startOnce(empty, prompter, clock).firstFrame);
        const StartFigures s = startOnce(filled, prompter, clock);
        f.push_back(s.firstFrame);
        full.push_back(s.listsFull);
        // Kept from the last run.
        listed = s.historyRows;
    }
    std::printf("start-up, median of %d runs each (construction to first painted frame):\n", runs);
    std::printf("  empty tables:                          %8.1f ms\n", median(e));
    std::printf("  %6d Favorites + %6d History rows: %8.1f ms\n", rows, rows, median(f));
    // A ratio of 1.50 means the filled start takes half as long again as the empty one.
    std::printf("  filled / empty:                        %8.2f  (target <= 1.50)\n", median(f) / median(e));
    std::printf("  the lists go on filling from the event loop; all %d History and Favorites entries\n"
                "  listed after                           %8.1f ms\n",
        listed, median(full));

    // A window kept open for scrolling, started in the filled folder and left to fill both lists
    // first.
    QDir::setCurrent(filled);
    ProgramWindows shown(prompter, clock, [] { return 1; });
    shown.mainWindow->show();
    if (!QTest::qWaitForWindowExposed(shown.mainWindow.get()))
        qFatal("the window was never shown");
    while (filling(*shown.mainWindow))
        QCoreApplication::processEvents();
    for (int tab : { int(Shell::HistoryTab), int(Shell::FavoritesTab) }) {
        shown.mainWindow->setActiveTab(tab);
        // Lets the tab switch lay out and show its list before the list is looked up and scrolled.
        QCoreApplication::processEvents();
        // Found by object name, so the window must keep these names.
        QListView *list = shown.mainWindow->findChild<QListView *>(
            tab == Shell::HistoryTab ? QStringLiteral("historyList") : QStringLiteral("favoritesList"));
        const ScrollFigures s = scroll(list);
        std::printf("scrolling %-9s top to bottom, %d frames: mean %.2f ms, worst %.2f ms per frame (16.7 ms "
                    "at 60 Hz)\n",
            tab == Shell::HistoryTab ? "History" : "Favorites", s.frames, s.mean, s.max);
    }
    // Moves the current folder out of root before root is removed as main returns. shown is
    // destroyed first, being declared after root.
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
