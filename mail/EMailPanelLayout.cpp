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
    const int width = std::max(1, W - g.Edit15.x() - 7);
    for (QRect *edit : { &g.Edit15, &g.Edit18, &g.Edit16, &g.Edit17, &g.Edit20 })
        edit->setWidth(width);
    g.Memo4.setWidth(width);
    g.Memo4.setHeight(std::max(kMinMemoHeight, H - 300));

    g.ListBox9.moveTop(bottomEdge(g.Memo4) + 2);
    g.ListBox9.setWidth(width);
    g.Label20.moveTop(g.ListBox9.y());
    g.Label24.moveTop(bottomEdge(g.ListBox9) + 1);
    g.Edit20.moveTop(bottomEdge(g.Label24) + 1);
    g.Label8.moveTop(g.Edit20.y() - 15);
    g.CHKZIP.moveTop(bottomEdge(g.Edit20) + 1);
    g.AttachBtn.moveTop(bottomEdge(g.Label20) + 2);
    g.SaveAttBtn.moveTop(bottomEdge(g.AttachBtn) + 2);
    g.DellAttBtn.moveTop(bottomEdge(g.AttachBtn) + 2);
    return g;
}
