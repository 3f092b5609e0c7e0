#include "common/TickedRows.h"

#include "common/CheckListModel.h"
#include "common/Prompter.h"

bool deleteTickedAfterAsking(
    CheckListModel &list, Prompter &prompter, const std::function<void(const QString &entry)> &deleteEntry)
{
    // Every row is there to be asked about, however far a progressive fill has come.
    list.finishFill();
    for (int row = 0; row < list.count(); ++row) {
        if (!list.isChecked(row))
            continue;
        if (!prompter.askYesNo(
                QStringLiteral("Do You Want to Delete - ") + list.text(row) + QStringLiteral(" ?")))
            return false;
        deleteEntry(list.text(row));
    }
    return true;
}
