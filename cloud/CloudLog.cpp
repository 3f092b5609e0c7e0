/*
 * Records each upload, download and deletion as a row of the transfer table and keeps two check
 * lists built from that table: rows marked "R" go to the received list, rows marked "S" to the
 * sent list. Every entry is a line of fields joined by one separator, ending in the row's id.
 * showEntry splits such a line back into the Details box's name, date and picture, and
 * deleteTicked maps ticked lines back to table rows. Each change to the table is followed by
 * fillLists, so the lists always match the rows.
 */
#include "cloud/CloudLog.h"

#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Prompter.h"
#include "common/TextUtil.h"
#include "common/TickedRows.h"
#include "data/AppState.h"
#include "data/Table.h"
#include "pictures/Picture.h"

#include <QFileInfo>

namespace {

// The same separator joins the fields in fillLists and splits them in showEntry.
const QString kSep = QStringLiteral(" - ");

// A text of only spaces counts as blank, so fillLists leaves that field out of the entry.
bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace

CloudLog::CloudLog(const AppState &state, Table &table, Clock &clock, Prompter &prompter, CloudTabState &tab)
    : m_state(state)
    , m_table(table)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_tab(tab)
{ }

// For hour 9, minute 7, second 30 the time part is "9730", while month and day always take two
// digits.
QString CloudLog::compactTimestamp(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')) + QString::number(h.hour())
        + QString::number(h.minute()) + QString::number(h.second());
}

void CloudLog::addEntry(const QString &code, const QString &name, const QString &description,
    const QString &path, const QString &extra)
{
    const QDateTime now = m_clock.now();
    m_table.append();
    // Names from a service are shown as they read: nothing that reorders or hides text.
    m_table.setField(QStringLiteral("FileName"), withoutHiddenCharacters(name));
    m_table.setField(QStringLiteral("FileDesc"), withoutHiddenCharacters(description));
    m_table.setField(QStringLiteral("FilePath"), path);
    // Only these three codes set SentRecv; a row with any other code gets neither mark, so
    // fillLists puts it in neither list.
    if (code == QLatin1String("X") || code == QLatin1String("U"))
        m_table.setField(QStringLiteral("SentRecv"), QStringLiteral("S"));
    else if (code == QLatin1String("D"))
        m_table.setField(QStringLiteral("SentRecv"), QStringLiteral("R"));
    m_table.setField(QStringLiteral("SourceDst"), CloudServices::logName(m_tab.service));
    m_table.setField(QStringLiteral("DateSentRecv"), compactTimestamp(now));
    m_table.setField(QStringLiteral("Extra"), extra);
    m_table.setField(QStringLiteral("UserID"), m_state.localUser);
    m_table.setField(QStringLiteral("UserName"), m_state.remoteUser);
    m_table.setField(QStringLiteral("DateCreated"), now);
    // The row is posted and flushed before fillLists reads the rows back, so the new row shows in
    // the lists at once.
    m_table.post();
    m_table.flush();
    fillLists();
}

void CloudLog::fillLists()
{
    std::vector<CheckListModel::Entry> received;
    std::vector<CheckListModel::Entry> sent;
    // Entries read as name, then each non-blank description, path and log service name, then the
    // row id, e.g. "a.jpg - /x/a.jpg - DropBox - 12" when the description is blank; every entry
    // starts unticked.
    for (const TableRow &row : m_table.rows()) {
        QString entry = row.text(QStringLiteral("FileName"));
        for (const char *field : { "FileDesc", "FilePath", "SourceDst" }) {
            const QString value = row.text(QString::fromLatin1(field));
            if (!blank(value))
                entry += kSep + value;
        }
        entry += kSep + QString::number(row.id());
        const QString way = row.text(QStringLiteral("SentRecv"));
        if (way == QLatin1String("R"))
            received.push_back({ entry, QString(), false });
        else if (way == QLatin1String("S"))
            sent.push_back({ entry, QString(), false });
    }
    receivedList.reset(std::move(received));
    sentList.reset(std::move(sent));
}

void CloudLog::showReceivedEntry(int selected)
{
    showEntry(receivedList, selected, true);
}

void CloudLog::showSentEntry(int selected)
{
    showEntry(sentList, selected, false);
}

void CloudLog::showEntry(const CheckListModel &list, int selected, bool received)
{
    // An empty list or a selection outside it leaves the Details box as it was.
    if (list.count() == 0 || selected < 0 || selected >= list.count())
        return;
    const QString entry = list.text(selected);
    const qsizetype p = entry.indexOf(kSep);
    if (p < 0)
        return;
    m_tab.fileName = entry.left(p);
    m_tab.changed();
    // Each stage stops once a separator is missing, keeping what it has already set: the text
    // after the name is taken as the date, and the segment after that, up to any further
    // separator, as the picture's path.
    QString rest = entry.mid(p + kSep.size()).trimmed();
    const qsizetype p2 = rest.indexOf(kSep);
    if (p2 < 0)
        return;
    m_tab.created = rest.left(p2).trimmed();
    m_tab.changed();
    rest = rest.mid(p2 + kSep.size()).trimmed();
    if (rest.contains(kSep))
        rest = rest.left(rest.indexOf(kSep));
    // A received entry's path is trimmed; a sent entry's path is used as cut.
    const QString path = received ? rest.trimmed() : rest;
    if (!QFileInfo(path).isFile())
        return;
    const Result<QImage> picture = readPicture(path);
    // An unreadable picture from a received entry only sets the caption, and only when setCaption
    // is set; from a sent entry it throws a FileError.
    if (!picture) {
        if (received) {
            if (setCaption)
                setCaption(rest);
            return;
        }
        throw FileError(QStringLiteral("Cannot show %1: %2").arg(path, picture.error()));
    }
    m_tab.picturePreview = picture.value();
    m_tab.changed();
}

void CloudLog::deleteTickedReceived(int key, int selected)
{
    deleteTicked(receivedList, key, selected);
}

void CloudLog::deleteTickedSent(int key, int selected)
{
    deleteTicked(sentList, key, selected);
}

void CloudLog::deleteTicked(CheckListModel &list, int key, int selected)
{
    // Any key but Delete, an empty list or no selection does nothing.
    if (key != Qt::Key_Delete || list.count() == 0 || selected < 0)
        return;
    // After a No the lists stay as they were.
    const bool asked = deleteTickedAfterAsking(list, m_prompter, [this](const QString &entry) {
        // Each ticked entry carries its row id; an entry whose id cannot be read or found in the
        // table is passed over.
        const std::optional<qint64> id = entryRowId(entry);
        if (id && m_table.locateId(*id))
            m_table.deleteCurrent();
    });
    if (asked)
        fillLists();
}
