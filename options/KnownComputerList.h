#pragma once

#include "options/KnownComputers.h"

#include <QAbstractTableModel>

class Prompter;

// The Options window's list of known computers: newest first, forgotten one by one or all at once (after
// asking). Failures are thrown for the window's guard, once the list shows what is left.
class KnownComputerList : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, ComputerColumn, LastSeenColumn, ColumnCount };

    explicit KnownComputerList(Prompter &prompter, QObject *parent = nullptr);

    // Null: no LAN side, an empty list.
    void setSource(KnownComputers *source);
    void reload();
    bool unreadable() const { return m_unreadable; }
    const KnownComputer &computer(int row) const { return m_rows.at(row); }

    void forget(QList<int> rows);
    void forgetAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Prompter &m_prompter;
    KnownComputers *m_source = nullptr;
    QList<KnownComputer> m_rows;
    bool m_unreadable = false;
};
