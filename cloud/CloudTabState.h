#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// What the Cloud tab shows, apart from its lists and tree: the enabled state
// of its controls, the Details box, the progress and the previews. The
// controllers change it; the tab draws it whenever it changes.
class CloudTabState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Every tool bar control starts enabled, as designed.
    bool GRPBOX1 = true;
    bool TIConnectBtn = true;
    bool TIDisConnectBtn = true;
    bool TIAddFldrBtn = true;
    bool TIDownldBtn = true;
    bool TIUpLdBtn = true;
    bool TIDeltBtn = true;
    // A network operation runs: the tool bar waits for it.
    bool busy = false;

    QString FileName;
    QString Created;
    QString Size;

    bool progressVisible = false;
    qint64 progressValue = 0;
    qint64 progressMax = 100;
    QString ProgressLabel;

    bool previewVisible = false;
    QImage CloudImage1;
    QImage Image3;

    void changed() { Q_EMIT stateChanged(); }

Q_SIGNALS:
    void stateChanged();
};
