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

EMailPanelGeometry designed()
{
    EMailPanelGeometry g;
    g.Edit15 = { 108, 6, 445, 24 };
    g.Edit18 = { 108, 34, 445, 24 };
    g.Edit16 = { 108, 62, 445, 24 };
    g.Edit17 = { 108, 90, 445, 24 };
    g.Memo4 = { 108, 120, 445, 200 };
    g.ListBox9 = { 108, 322, 445, 84 };
    g.Label20 = { 4, 322, 100, 18 };
    g.Label24 = { 108, 407, 445, 18 };
    g.Edit20 = { 108, 426, 445, 24 };
    g.Label8 = { 4, 411, 100, 36 };
    g.CHKZIP = { 108, 451, 300, 22 };
    g.AttachBtn = { 32, 342, 72, 24 };
    g.SaveAttBtn = { 4, 368, 50, 24 };
    g.DellAttBtn = { 56, 368, 50, 24 };
    return g;
}

QList<QRect EMailPanelGeometry::*> allControls()
{
    return { &EMailPanelGeometry::Edit15, &EMailPanelGeometry::Edit18, &EMailPanelGeometry::Edit16,
        &EMailPanelGeometry::Edit17, &EMailPanelGeometry::Memo4, &EMailPanelGeometry::ListBox9,
        &EMailPanelGeometry::Label20, &EMailPanelGeometry::Label24, &EMailPanelGeometry::Edit20,
        &EMailPanelGeometry::Label8, &EMailPanelGeometry::CHKZIP, &EMailPanelGeometry::AttachBtn,
        &EMailPanelGeometry::SaveAttBtn, &EMailPanelGeometry::DellAttBtn };
}

int bottomEdge(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

void TestEMailPanelLayout::layout_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("memoHeight");
    QTest::newRow("as designed") << 560 << 500 << 200;
    QTest::newRow("large") << 1200 << 900 << 600;
    QTest::newRow("just over 300") << 500 << 341 << 41;
    QTest::newRow("300 high keeps two lines") << 500 << 300 << kMinMemoHeight;
    QTest::newRow("very low") << 500 << 120 << kMinMemoHeight;
}

void TestEMailPanelLayout::layout()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(int, memoHeight);
    const EMailPanelGeometry before = designed();
    const EMailPanelGeometry g = placeEMailPanel(before, W, H);

    for (QRect EMailPanelGeometry::*control : allControls()) {
        QCOMPARE((g.*control).x(), (before.*control).x());
        if (control != &EMailPanelGeometry::Memo4)
            QCOMPARE((g.*control).height(), (before.*control).height());
    }
    for (const QRect &r : { g.Edit15, g.Edit18, g.Edit16, g.Edit17, g.Edit20, g.Memo4, g.ListBox9 })
        QCOMPARE(r.width(), W - 115);
    QCOMPARE(g.Edit15.y(), before.Edit15.y());
    QCOMPARE(g.Memo4.y(), before.Memo4.y());
    QCOMPARE(g.Memo4.height(), memoHeight);

    QCOMPARE(g.ListBox9.y(), bottomEdge(g.Memo4) + 2);
    QCOMPARE(g.Label20.y(), g.ListBox9.y());
    QCOMPARE(g.Label24.y(), bottomEdge(g.ListBox9) + 1);
    QCOMPARE(g.Edit20.y(), bottomEdge(g.Label24) + 1);
    QCOMPARE(g.Label8.y(), g.Edit20.y() - 15);
    QCOMPARE(g.CHKZIP.y(), bottomEdge(g.Edit20) + 1);
    QCOMPARE(g.AttachBtn.y(), bottomEdge(g.Label20) + 2);
    QCOMPARE(g.SaveAttBtn.y(), bottomEdge(g.AttachBtn) + 2);
    QCOMPARE(g.DellAttBtn.y(), g.SaveAttBtn.y());

    // Laying out twice changes nothing.
    const EMailPanelGeometry again = placeEMailPanel(g, W, H);
    for (QRect EMailPanelGeometry::*control : allControls())
        QCOMPARE(again.*control, g.*control);
}

void TestEMailPanelLayout::widerLabelColumnNarrowsTheFields()
{
    EMailPanelGeometry g = designed();
    for (QRect *r : { &g.Edit15, &g.Edit18, &g.Edit16, &g.Edit17, &g.Memo4, &g.ListBox9, &g.Edit20 })
        r->moveLeft(140);
    const EMailPanelGeometry placed = placeEMailPanel(g, 700, 500);
    QCOMPARE(placed.Edit15, QRect(140, 6, 553, 24));
    QCOMPARE(placed.Memo4.right(), 692); // 7 short of the right edge, as with the designed column
    QCOMPARE(placed.ListBox9.width(), 553);
}

QTEST_APPLESS_MAIN(TestEMailPanelLayout)
#include "test_email_panel_layout.moc"
