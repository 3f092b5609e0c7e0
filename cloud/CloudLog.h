#pragma once

#include "common/CheckListModel.h"

#include <QDateTime>
#include <QString>
#include <functional>

struct AppState;
class Clock;
class CloudTabState;
class Prompter;
class Table;

// The transfer log of the Cloud tab: every upload, download and deletion as a
// row of DrvAudt.cds, listed as "Received" (downloads) and "Sent" (uploads and deletions).
class CloudLog
{
public:
    CloudLog(const AppState &state, Table &table, Clock &clock, Prompter &prompter, CloudTabState &tab);

    CheckListModel receivedList;
    CheckListModel sentList;

    // code: "U" upload, "D" download, "X" deletion.
    void addEntry(const QString &code, const QString &name, const QString &description, const QString &path,
        const QString &extra);
    // Year, two-digit month and day, then hour, minute and second without leading zeros.
    static QString compactTimestamp(const QDateTime &t);
    // Both lists afresh from the table.
    void fillLists();

    // selected: the list's selected row, or -1.
    // The entry's name, date and picture in the Details box.
    void showReceivedEntry(int selected);
    void showSentEntry(int selected);
    // key: the key pressed in the list; only Delete deletes the ticked rows, each after a Yes.
    void deleteTickedReceived(int key, int selected);
    void deleteTickedSent(int key, int selected);

    // The main window's caption, set when a received entry's picture cannot be read.
    std::function<void(const QString &)> setCaption;

private:
    void showEntry(const CheckListModel &list, int selected, bool received);
    void deleteTicked(CheckListModel &list, int key, int selected);

    const AppState &m_state;
    Table &m_table;
    Clock &m_clock;
    Prompter &m_prompter;
    CloudTabState &m_tab;
};
