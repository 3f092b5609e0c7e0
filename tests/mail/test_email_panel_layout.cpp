/*
 * Checks placeEMailPanel, which takes the compose panel's designed control rectangles plus a panel
 * width and height, and returns them fitted to that size. The tests require that x positions and
 * all heights but the message editor's stay as designed. The edit fields must stretch so that a
 * fixed right margin remains. The message editor alone takes up height changes, down to
 * kMinMessageHeight, and every control below it follows in a chain with fixed gaps. A second
 * layout of the result must equal the first.
 */
#include "mail/EMailPanelLayout.h"

#include <QtTest>

// The compose panel follows its size: widths and vertical places only.
class TestEMailPanelLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void widerLabelColumnNarrowsTheFields();
};

namespace {

// The panel as drawn for 560 by 500. Fields start at x 108 with width 445, so their right edge of
// 553 leaves 7 pixels, which matches the W - 115 width the test expects.
EMailPanelGeometry designed()
{
    EMailPanelGeometry g;
    g.fromEdit = { 108, 6, 445, 24 };
    g.toEdit = { 108, 34, 445, 24 };
    g.ccEdit = { 108, 62, 445, 24 };
    g.subjectEdit = { 108, 90, 445, 24 };
    g.messageEdit = { 108, 120, 445, 200 };
    g.attachmentList = { 108, 322, 445, 84 };
    g.attachmentsLabel = { 4, 322, 100, 18 };
    g.dateLabel = { 108, 407, 445, 18 };
    g.zipPathEdit = { 108, 426, 445, 24 };
    g.zipPathLabel = { 4, 411, 100, 36 };
    g.zipCheck = { 108, 451, 300, 22 };
    g.addAttachmentButton = { 32, 342, 72, 24 };
    g.saveAttachmentButton = { 4, 368, 50, 24 };
    g.deleteAttachmentButton = { 56, 368, 50, 24 };
    return g;
}

// Member pointers let one loop compare the same control across two geometries. A control left off
// this list escapes the x, height and repeat-layout checks.
QList<QRect EMailPanelGeometry::*> allControls()
{
    return { &EMailPanelGeometry::fromEdit, &EMailPanelGeometry::toEdit, &EMailPanelGeometry::ccEdit,
        &EMailPanelGeometry::subjectEdit, &EMailPanelGeometry::messageEdit,
        &EMailPanelGeometry::attachmentList, &EMailPanelGeometry::attachmentsLabel,
        &EMailPanelGeometry::dateLabel, &EMailPanelGeometry::zipPathEdit, &EMailPanelGeometry::zipPathLabel,
        &EMailPanelGeometry::zipCheck, &EMailPanelGeometry::addAttachmentButton,
        &EMailPanelGeometry::saveAttachmentButton, &EMailPanelGeometry::deleteAttachmentButton };
}

// One past the last row, unlike QRect::bottom, which is y + height - 1. Every vertical gap below
// is measured from this edge.
int bottomEdge(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

// The message height follows H - 300. At H 500 the designed 200 stays, at H 900 it becomes 600,
// and at H 341 it becomes 41. At H 300 and below the formula gives zero or less, so the height
// stops at kMinMessageHeight.
void TestEMailPanelLayout::layout_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("messageHeight");
    QTest::newRow("as designed") << 560 << 500 << 200;
    QTest::newRow("large") << 1200 << 900 << 600;
    QTest::newRow("just over 300") << 500 << 341 << 41;
    QTest::newRow("300 high keeps two lines") << 500 << 300 << kMinMessageHeight;
    QTest::newRow("very low") << 500 << 120 << kMinMessageHeight;
}

void TestEMailPanelLayout::layout()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(int, messageHeight);
    const EMailPanelGeometry before = designed();
    const EMailPanelGeometry g = placeEMailPanel(before, W, H);

    for (QRect EMailPanelGeometry::*control : allControls()) {
        QCOMPARE((g.*control).x(), (before.*control).x());
        // The message editor is the only control whose height may differ from the design.
        if (control != &EMailPanelGeometry::messageEdit)
            QCOMPARE((g.*control).height(), (before.*control).height());
    }
    for (const QRect &r :
        { g.fromEdit, g.toEdit, g.ccEdit, g.subjectEdit, g.zipPathEdit, g.messageEdit, g.attachmentList })
        QCOMPARE(r.width(), W - 115);
    QCOMPARE(g.fromEdit.y(), before.fromEdit.y());
    QCOMPARE(g.messageEdit.y(), before.messageEdit.y());
    QCOMPARE(g.messageEdit.height(), messageHeight);

    // Each control below the editor is placed relative to the one above it, so a change in the
    // editor's height shifts the whole stack by the same amount.
    QCOMPARE(g.attachmentList.y(), bottomEdge(g.messageEdit) + 2);
    QCOMPARE(g.attachmentsLabel.y(), g.attachmentList.y());
    QCOMPARE(g.dateLabel.y(), bottomEdge(g.attachmentList) + 1);
    QCOMPARE(g.zipPathEdit.y(), bottomEdge(g.dateLabel) + 1);
    QCOMPARE(g.zipPathLabel.y(), g.zipPathEdit.y() - 15);
    QCOMPARE(g.zipCheck.y(), bottomEdge(g.zipPathEdit) + 1);
    QCOMPARE(g.addAttachmentButton.y(), bottomEdge(g.attachmentsLabel) + 2);
    QCOMPARE(g.saveAttachmentButton.y(), bottomEdge(g.addAttachmentButton) + 2);
    QCOMPARE(g.deleteAttachmentButton.y(), g.saveAttachmentButton.y());

    // Laying out twice changes nothing.
    const EMailPanelGeometry again = placeEMailPanel(g, W, H);
    for (QRect EMailPanelGeometry::*control : allControls())
        QCOMPARE(again.*control, g.*control);
}

void TestEMailPanelLayout::widerLabelColumnNarrowsTheFields()
{
    EMailPanelGeometry g = designed();
    // Moving the fields to x 140 widens the label column. The 7-pixel right margin must hold, so
    // at W 700 the width is 700 - 7 - 140 = 553.
    for (QRect *r : { &g.fromEdit, &g.toEdit, &g.ccEdit, &g.subjectEdit, &g.messageEdit, &g.attachmentList,
             &g.zipPathEdit })
        r->moveLeft(140);
    const EMailPanelGeometry placed = placeEMailPanel(g, 700, 500);
    QCOMPARE(placed.fromEdit, QRect(140, 6, 553, 24));
    QCOMPARE(placed.messageEdit.right(), 692); // 7 short of the right edge, as with the designed column
    QCOMPARE(placed.attachmentList.width(), 553);
}

QTEST_APPLESS_MAIN(TestEMailPanelLayout)
#include "test_email_panel_layout.moc"
