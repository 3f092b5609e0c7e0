#include "mail/EMailPanelLayout.h"

#include <algorithm>

namespace {

// QRect::bottom() is the last pixel row; the bottom edge is one below it.
int bottomEdge(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

EMailPanelGeometry placeEMailPanel(EMailPanelGeometry g, int W, int H)
{
    // The fields end 7 short of the panel's right edge; with the designed
    // label column (fields at 108) that is W - 115. A wider label column,
    // for fonts that need it, moves the fields right and narrows them.
    const int width = std::max(1, W - g.fromEdit.x() - 7);
    for (QRect *edit : { &g.fromEdit, &g.toEdit, &g.ccEdit, &g.subjectEdit, &g.zipPathEdit })
        edit->setWidth(width);
    g.messageEdit.setWidth(width);
    g.messageEdit.setHeight(std::max(kMinMessageHeight, H - 300));

    g.attachmentList.moveTop(bottomEdge(g.messageEdit) + 2);
    g.attachmentList.setWidth(width);
    g.attachmentsLabel.moveTop(g.attachmentList.y());
    g.dateLabel.moveTop(bottomEdge(g.attachmentList) + 1);
    g.zipPathEdit.moveTop(bottomEdge(g.dateLabel) + 1);
    g.zipPathLabel.moveTop(g.zipPathEdit.y() - 15);
    g.zipCheck.moveTop(bottomEdge(g.zipPathEdit) + 1);
    g.addAttachmentButton.moveTop(bottomEdge(g.attachmentsLabel) + 2);
    g.saveAttachmentButton.moveTop(bottomEdge(g.addAttachmentButton) + 2);
    g.deleteAttachmentButton.moveTop(bottomEdge(g.addAttachmentButton) + 2);
    return g;
}
