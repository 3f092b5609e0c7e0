#pragma once

#include <QListView>

// A list that says what it is for while it is empty: the hint is drawn in
// the middle of the list, in the list's own text colour, paler, and goes
// with the first row. Rows whose text is cut show all of it as a tooltip,
// always as plain text.
class HintedListView : public QListView
{
    Q_OBJECT
public:
    explicit HintedListView(QWidget *parent = nullptr);

    void setHint(const QString &hint);
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QString m_hint;
};
