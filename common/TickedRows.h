#pragma once

#include <QString>
#include <functional>

class CheckListModel;
class Prompter;

// Deletes the ticked rows of a list, asking about each in turn. deleteEntry
// removes what the entry stands for; the list itself is left for the caller to
// fill anew. A No ends the pass and what was deleted so far stays deleted:
// false then, true when every ticked row was asked about.
bool deleteTickedAfterAsking(
    CheckListModel &list, Prompter &prompter, const std::function<void(const QString &entry)> &deleteEntry);
