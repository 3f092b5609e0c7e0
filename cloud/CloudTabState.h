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

    // The service chosen by the radio buttons, by its tag (Dropbox at start).
    int service = 2;

    // Every tool bar control starts enabled, as designed.
    bool serviceChoiceEnabled = true;
    bool connectEnabled = true;
    bool disconnectEnabled = true;
    bool addFolderEnabled = true;
    bool downloadEnabled = true;
    bool uploadEnabled = true;
    bool deleteEnabled = true;
    // A network operation runs: the tool bar waits for it.
    bool busy = false;

    // The Details box.
    QString fileName;
    QString created;
    QString size;

    bool progressVisible = false;
    qint64 progressValue = 0;
    qint64 progressMax = 100;
    QString progressText;

    bool previewVisible = false;
    // The picture of the selected cloud item; the last picture shown, from the cloud or the log.
    QImage cloudPreview;
    QImage picturePreview;

    void changed() { Q_EMIT stateChanged(); }

Q_SIGNALS:
    void stateChanged();
};
