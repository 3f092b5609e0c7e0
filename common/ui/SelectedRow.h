#pragma once

class QAbstractItemView;

// The selected row of a list (its current entry, when that is selected), or -1.
int selectedRow(const QAbstractItemView *view);
