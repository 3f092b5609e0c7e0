/*
 * Gives the current row only while it is also selected, else -1; a focused but deselected row
 * counts as none.
 */
#include "common/ui/SelectedRow.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

int selectedRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->selectionModel() || !view->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}
