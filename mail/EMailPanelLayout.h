#pragma once

#include <QRect>

// Where the compose panel's controls sit. Only vertical positions and widths
// follow the panel's size; horizontal positions and heights stay as designed.
struct EMailPanelGeometry
{
    QRect fromEdit;
    QRect toEdit;
    QRect ccEdit;
    QRect subjectEdit;
    QRect messageEdit;
    QRect attachmentList;
    QRect attachmentsLabel; // "Attachments:"
    QRect dateLabel; // the date of the message shown
    QRect zipPathEdit;
    QRect zipPathLabel; // "Zip File Attachment:"
    QRect zipCheck;
    QRect addAttachmentButton;
    QRect saveAttachmentButton;
    QRect deleteAttachmentButton;
};

// The message box never gets lower than this. A panel of 300 or less would
// leave it no height at all; it keeps two lines instead and the controls
// below it run past the panel's bottom edge until the window grows again.
inline constexpr int kMinMessageHeight = 40;

// The panel's controls placed for a panel of width W and height H. The
// fields keep their left edge (the From box's) and end 7 short of the right edge.
EMailPanelGeometry placeEMailPanel(EMailPanelGeometry g, int W, int H);
