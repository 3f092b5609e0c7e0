#pragma once

#include <QRect>

// Where the compose panel's controls sit. Only vertical positions and widths
// follow the panel's size; horizontal positions and heights stay as designed.
struct EMailPanelGeometry
{
    QRect Edit15; // From
    QRect Edit18; // To
    QRect Edit16; // Cc
    QRect Edit17; // Subject
    QRect Memo4;
    QRect ListBox9;
    QRect Label20; // "Attachments:"
    QRect Label24; // date of the message shown
    QRect Edit20; // zip file
    QRect Label8; // "Zip File Attachment:"
    QRect CHKZIP;
    QRect AttachBtn;
    QRect SaveAttBtn;
    QRect DellAttBtn;
};

// The message box never gets lower than this. A panel of 300 or less would
// leave it no height at all; it keeps two lines instead and the controls
// below it run past the panel's bottom edge until the window grows again.
inline constexpr int kMinMemoHeight = 40;

// The panel's controls placed for a panel of width W and height H. The
// fields keep their left edge (Edit15's) and end 7 short of the right edge.
EMailPanelGeometry placeEMailPanel(EMailPanelGeometry g, int W, int H);
