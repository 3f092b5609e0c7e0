#include "options/ui/OptionsWindow.h"

#include "common/DesktopSettings.h"
#include "common/Guard.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/TableLayout.h"
#include "styles/ui/StyleApply.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kToolBarHeight = 40;
constexpr int kTabHeight = 25;
constexpr int kEditHeight = 24;
constexpr int kLabelHeight = 18;
constexpr int kButtonY = 6;
constexpr int kButtonHeight = 28;

QLabel *label(const QString &name, const QString &text, QWidget *parent, const QRect &place)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    return l;
}

QLineEdit *edit(const QString &name, const QString &accessible, QWidget *parent, const QRect &place)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessible);
    e->setAccessibleDescription(name);
    e->setGeometry(place);
    return e;
}

QListView *list(const QString &name, const QString &accessible, QWidget *parent, const QRect &place)
{
    auto *l = new QListView(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessible);
    l->setAccessibleDescription(name);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setGeometry(place);
    return l;
}

QPushButton *toolButton(
    const QString &name, const QString &text, const QString &hint, QWidget *parent, int x, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleDescription(name);
    b->setToolTip(hint);
    b->setGeometry(x, kButtonY, width, kButtonHeight);
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(const QString &name, const QString &text, QWidget *parent, const QRect &place)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setAccessibleDescription(name);
    c->setGeometry(place);
    return c;
}

// A check box whose text wraps onto more lines when the window is narrow.
class WrappingCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        QPainter painter(this);
        style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(textRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QRect textRect() const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this).right();
        return rect().adjusted(indicator + 7, 0, 0, 0);
    }
};

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(color);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// On Linux Qt names a combo box after its text; ours are named by their labels.
class LabelledComboAccessible : public QAccessibleWidget
{
public:
    explicit LabelledComboAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::ComboBox)
    { }
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return combo()->accessibleName();
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && combo()->isEditable())
            combo()->setEditText(text);
    }
    QStringList actionNames() const override { return { showMenuAction(), pressAction() }; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }
};

QAccessibleInterface *labelledComboFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LabelledComboBox") && object && object->isWidgetType())
        return new LabelledComboAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

QString colorText(quint32 color)
{
    const QColor c = QColor::fromRgba(color);
    for (const QString &name : QColor::colorNames()) {
        if (QColor::fromString(name).rgba() == c.rgba())
            return name;
    }
    return c.name(QColor::HexRgb);
}

int selectedRow(const QListView *view)
{
    if (!view->model() || view->model()->rowCount() == 0 || !view->selectionModel())
        return -1;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

} // namespace

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(labelledComboFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

OptionsWindow::OptionsWindow(
    AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_controller(state, tables, shell, prompter, clock)
    , m_shell(shell)
    , m_prompter(prompter)
    , m_rootPath(state.rootPath)
{
    setObjectName(QStringLiteral("SetOptn1"));
    setWindowTitle(QStringLiteral("Tovalen"));
    // Taller than the first design by the LAN password's row and its notice.
    resize(357, 611);
    move(750, 350);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(ToolBar1);

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setTabPosition(QTabWidget::South);
    TabControl1->setDocumentMode(true);
    TabControl1->tabBar()->setFixedHeight(kTabHeight);
    TabControl1->tabBar()->setExpanding(false);
    buildGeneralTab();
    buildUsersTab();
    buildStylesTab();
    buildEMailTab();
    column->addWidget(TabControl1, 1);

    connectControls();
    TabControl1Change(TabControl1->currentIndex());
    FormResize();
}

void OptionsWindow::buildToolBar()
{
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setProperty("toolBar", true);
    ToolBar1->setAttribute(Qt::WA_StyledBackground);
    ToolBar1->setFixedHeight(kToolBarHeight);
    AddBtn = toolButton(QStringLiteral("AddBtn"), QStringLiteral("Add"), QString(), ToolBar1, 6, 52);
    SaveBtn = toolButton(
        QStringLiteral("SaveBtn"), QStringLiteral("Save"), QStringLiteral("Save Options"), ToolBar1, 6, 52);
    DeleteBtn
        = toolButton(QStringLiteral("DeleteBtn"), QStringLiteral("Delete"), QString(), ToolBar1, 118, 64);
    HelpBtn = toolButton(QStringLiteral("HelpBtn"), QStringLiteral("Help"),
        QStringLiteral("Help with Options"), ToolBar1, 0, 52);
    GetUsers
        = toolButton(QStringLiteral("GetUsers"), QStringLiteral("Get Users"), QString(), ToolBar1, 190, 80);
    GetUsers->setVisible(false);
}

void OptionsWindow::buildGeneralTab()
{
    TabGeneral = new QWidget;
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    QWidget *p = TabGeneral;
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Save Received  Files in Folder: "), p,
        { 8, 6, 330, kLabelHeight });
    Edit1 = edit(
        QStringLiteral("Edit1"), QStringLiteral("Folder for received files"), p, { 8, 24, 177, kEditHeight });
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("Double Click on Fields to Locate."), p,
        { 192, 24, 157, 48 });
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignCenter);
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("Use This Audio File to Notify:"), p,
        { 8, 54, 330, kLabelHeight });
    Edit2 = edit(
        QStringLiteral("Edit2"), QStringLiteral("Notification sound file"), p, { 8, 72, 177, kEditHeight });

    Label11
        = label(QStringLiteral("Label11"), QStringLiteral("Select Font:"), p, { 8, 104, 160, kLabelHeight });
    CMBFONT = new LabelledComboBox(p);
    CMBFONT->setObjectName(QStringLiteral("CMBFONT"));
    CMBFONT->setAccessibleName(QStringLiteral("Select Font"));
    CMBFONT->setAccessibleDescription(QStringLiteral("CMBFONT"));
    CMBFONT->setEditable(true);
    CMBFONT->setInsertPolicy(QComboBox::NoInsert);
    CMBFONT->addItems({ "Arial", "Arial Black", "Botang", "Book Antiqua", "Calibri", "Comic Sans MS",
        "Courier", "Courier New", "Impact", "Modern", "MS Serif", "MS San Serif", "Papyrus",
        "Times New Roman", "Script", "Segove UI", "Small Fonts", "System", "Tahoma", "Verdana" });
    CMBFONT->setGeometry(8, 122, 170, kEditHeight);
    Label12
        = label(QStringLiteral("Label12"), QStringLiteral("Font Size:"), p, { 190, 104, 100, kLabelHeight });
    CMBFONT->lineEdit()->setMaxLength(Layouts::Options().textSize(QStringLiteral("Font")));
    CMBSIZE = new LabelledComboBox(p);
    CMBSIZE->setObjectName(QStringLiteral("CMBSIZE"));
    CMBSIZE->setAccessibleName(QStringLiteral("Font Size"));
    CMBSIZE->setAccessibleDescription(QStringLiteral("CMBSIZE"));
    CMBSIZE->setEditable(true);
    CMBSIZE->setInsertPolicy(QComboBox::NoInsert);
    CMBSIZE->addItems({ "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "28", "36", "48", "72" });
    CMBSIZE->setGeometry(190, 122, 72, kEditHeight);
    Label11->setBuddy(CMBFONT);
    Label12->setBuddy(CMBSIZE);

    CHKBOLD = checkBox(QStringLiteral("CHKBOLD"), QStringLiteral("Bold"), p, { 8, 152, 70, 22 });
    CHKITALIC = checkBox(QStringLiteral("CHKITALIC"), QStringLiteral("Italic"), p, { 84, 152, 80, 22 });
    CHKNOTIFY = checkBox(QStringLiteral("CHKNOTIFY"), QStringLiteral("Notify"), p, { 170, 152, 80, 22 });
    CHKNOTIFY->setToolTip(
        QStringLiteral("Desktop notification when something arrives while Tovalen is not the "
                       "active window"));
    CHKNOTIFY->setAccessibleName(QStringLiteral("Desktop notifications"));
    CHKTRAY = checkBox(QStringLiteral("CHKTRAY"), QStringLiteral("Tray icon"), p, { 254, 152, 95, 22 });
    CHKTRAY->setToolTip(
        QStringLiteral("Tovalen in the system tray with the unread arrivals; closing the window "
                       "keeps it running there"));
    CHKTRAY->setAccessibleName(QStringLiteral("Tray icon, close to tray"));
    Label13
        = label(QStringLiteral("Label13"), QStringLiteral("Font Color:"), p, { 8, 178, 160, kLabelHeight });
    // A swatch with the colour's name; the colour dialog picks another.
    CMBCOLOR = new QPushButton(p);
    CMBCOLOR->setObjectName(QStringLiteral("CMBCOLOR"));
    CMBCOLOR->setAccessibleName(QStringLiteral("Font Color"));
    CMBCOLOR->setAccessibleDescription(QStringLiteral("CMBCOLOR"));
    CMBCOLOR->setAutoDefault(false);
    CMBCOLOR->setStyleSheet(QStringLiteral("text-align: left; padding-left: 6px;"));
    CMBCOLOR->setGeometry(8, 196, 254, kEditHeight + 2);
    Label13->setBuddy(CMBCOLOR);

    Label6 = label(QStringLiteral("Label6"), QStringLiteral("Click on IP/User for Program StartUp"), p,
        { 8, 228, 330, kLabelHeight });
    ListBox3 = list(QStringLiteral("ListBox3"), QStringLiteral("Start-up users"), p, { 8, 246, 277, 84 });
    ListBox3->setModel(m_controller.startupEntries());
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("Select Startup Remote User"), p,
        { 8, 336, 330, kLabelHeight });
    Edit4 = edit(
        QStringLiteral("Edit4"), QStringLiteral("Start-up remote user"), p, { 8, 354, 257, kEditHeight });
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("Local User"), p, { 8, 384, 330, kLabelHeight });
    Edit6 = edit(QStringLiteral("Edit6"), QStringLiteral("Local user"), p, { 8, 402, 257, kEditHeight });
    Edit6->setMaxLength(Layouts::Options().textSize(QStringLiteral("LocalUser")));
    // The LAN password, beside the user name; once saved it is never shown.
    LabelLanPassword = label(QStringLiteral("LabelLanPassword"), QStringLiteral("LAN Password"), p,
        { 269, 384, 84, kLabelHeight });
    EditLanPassword = edit(
        QStringLiteral("EditLanPassword"), QStringLiteral("LAN Password"), p, { 269, 402, 80, kEditHeight });
    EditLanPassword->setEchoMode(QLineEdit::Password);
    EditLanPassword->setMaxLength(kLongestLanPassword);
    EditLanPassword->setToolTip(
        QStringLiteral("Type a new password to change it; leave it empty to keep the one in use. "
                       "Every computer running Tovalen on the network needs the same one."));
    LabelLanPassword->setBuddy(EditLanPassword);
    LabelLanDefault = label(QStringLiteral("LabelLanDefault"),
        QStringLiteral("The LAN password is still the program's default: any copy of Tovalen on the network "
                       "can connect to this one. Set your own, the same on every computer."),
        p, { 8, 430, 341, 44 });
    LabelLanDefault->setWordWrap(true);
    Label6->setBuddy(ListBox3);
    Label5->setBuddy(Edit4);
    Label9->setBuddy(Edit6);
    Label1->setBuddy(Edit1);
    Label10->setBuddy(Edit2);

    GRPPERM = new QGroupBox(QStringLiteral(" Select Receive Permissions "), p);
    GRPPERM->setObjectName(QStringLiteral("GRPPERM"));
    GRPPERM->setGeometry(8, 478, 341, 58);
    RDUSER1 = new QRadioButton(QStringLiteral("Receive from Users Above  "), GRPPERM);
    RDUSER1->setObjectName(QStringLiteral("RDUSER1"));
    RDUSER1->setAccessibleDescription(QStringLiteral("RDUSER1"));
    RDUSER1->setGeometry(10, 24, 190, 24);
    RDUSER2 = new QRadioButton(QStringLiteral("Allow All Users"), GRPPERM);
    RDUSER2->setObjectName(QStringLiteral("RDUSER2"));
    RDUSER2->setAccessibleDescription(QStringLiteral("RDUSER2"));
    RDUSER2->setGeometry(204, 24, 130, 24);
    RDUSER1->setChecked(true);

    TabControl1->addTab(TabGeneral, QStringLiteral("General"));
}

void OptionsWindow::buildUsersTab()
{
    TabUsers = new QWidget;
    TabUsers->setObjectName(QStringLiteral("TabUsers"));
    QWidget *p = TabUsers;
    ListBox2 = list(QStringLiteral("ListBox2"), QStringLiteral("Known users"), p, { 8, 8, 341, 120 });
    ListBox2->setModel(m_controller.userEntries());
    ListBox2->installEventFilter(this);
    Label4 = label(QStringLiteral("Label4"),
        QStringLiteral("Click Add to add a new User to your List. Select the Name of the User from the "
                       "List below. Check Block User from Sending Files if only Text allowed. Click the "
                       "Save button above to Finalize."),
        p, { 8, 134, 341, 74 });
    Label4->setWordWrap(true);
    ListBox5 = list(QStringLiteral("ListBox5"), QStringLiteral("Computers found on the network"), p,
        { 8, 212, 307, 150 });
    Label3 = label(
        QStringLiteral("Label3"), QStringLiteral("Enter User Name:"), p, { 8, 370, 330, kLabelHeight });
    Edit3 = edit(QStringLiteral("Edit3"), QStringLiteral("User name"), p, { 8, 388, 177, kEditHeight });
    Label3->setBuddy(Edit3);
    CHKUSER = checkBox(QStringLiteral("CHKUSER"),
        QStringLiteral("Block User from Sending Files to Local User"), p, { 8, 420, 341, 24 });
    TabControl1->addTab(TabUsers, QStringLiteral("Users"));
}

void OptionsWindow::buildStylesTab()
{
    TabStyles = new QWidget;
    TabStyles->setObjectName(QStringLiteral("TabStyles"));
    auto *fill = new QVBoxLayout(TabStyles);
    fill->setContentsMargins(0, 0, 0, 0);
    ListBox1 = list(QStringLiteral("ListBox1"), QStringLiteral("Styles"), TabStyles, {});
    ListBox1->setModel(m_controller.styleNames());
    fill->addWidget(ListBox1);
    TabControl1->addTab(TabStyles, QStringLiteral("Styles"));
}

void OptionsWindow::buildEMailTab()
{
    TabEMailOp = new QWidget;
    TabEMailOp->setObjectName(QStringLiteral("TabEMailOp"));
    QWidget *p = TabEMailOp;
    Label2 = label(
        QStringLiteral("Label2"), QStringLiteral("From EMail Address:"), p, { 8, 8, 330, kLabelHeight });
    Edit5 = edit(QStringLiteral("Edit5"), QStringLiteral("From address"), p, { 8, 26, 341, kEditHeight });
    Edit5->setMaxLength(Layouts::Options().textSize(QStringLiteral("FromEMail")));
    Label2->setBuddy(Edit5);
    Label7 = label(
        QStringLiteral("Label7"), QStringLiteral("To EMail Addresses:"), p, { 8, 60, 330, kLabelHeight });
    const QStringList names { "Edit7", "Edit16", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13",
        "Edit14", "Edit15" };
    QList<QLineEdit *> tos;
    for (int i = 0; i < names.size(); ++i) {
        tos << edit(names[i], QStringLiteral("To address %1").arg(i + 1), p, {});
        tos.last()->setMaxLength(Layouts::Options().textSize(QStringLiteral("ToEMail%1").arg(i + 1)));
    }
    Edit7 = tos[0];
    Edit16 = tos[1];
    Edit8 = tos[2];
    Edit9 = tos[3];
    Edit10 = tos[4];
    Edit11 = tos[5];
    Edit12 = tos[6];
    Edit13 = tos[7];
    Edit14 = tos[8];
    Edit15 = tos[9];
    Label7->setBuddy(Edit7);
    CHKTOEMAIL
        = new WrappingCheckBox(QStringLiteral("Automatically Fill To EMail Address with above Addresses"), p);
    CHKTOEMAIL->setObjectName(QStringLiteral("CHKTOEMAIL"));
    CHKTOEMAIL->setAccessibleDescription(QStringLiteral("CHKTOEMAIL"));
    CHKTOEMAIL->setGeometry(8, 232, 341, 36);
    Label14 = label(QStringLiteral("Label14"),
        QStringLiteral("Select Number of GMail EMails to Read on Receive"), p, { 8, 276, 341, kLabelHeight });
    Label14->setWordWrap(true);
    SpinBox1 = new QSpinBox(p);
    SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
    SpinBox1->setAccessibleName(QStringLiteral("Number of messages to read"));
    SpinBox1->setAccessibleDescription(QStringLiteral("SpinBox1"));
    SpinBox1->setRange(0, 1000);
    SpinBox1->setValue(10);
    SpinBox1->setGeometry(8, 298, 100, kEditHeight);
    Label14->setBuddy(SpinBox1);
    TabControl1->addTab(TabEMailOp, QStringLiteral("EMail"));
}

QList<QLineEdit *> OptionsWindow::toEdits() const
{
    return { Edit7, Edit16, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15 };
}

void OptionsWindow::connectControls()
{
    connect(CHKNOTIFY, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showingFields && !DesktopSettings::store(m_rootPath, QStringLiteral("Notifications"), on))
            m_prompter.showError(QStringLiteral("The setting could not be stored in Tovalen.ini."));
    });
    connect(CHKTRAY, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showingFields && !DesktopSettings::store(m_rootPath, QStringLiteral("Tray"), on))
            m_prompter.showError(QStringLiteral("The setting could not be stored in Tovalen.ini."));
    });
    connect(TabControl1, &QTabWidget::currentChanged, this, [this](int index) { TabControl1Change(index); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        handle([&] {
            m_controller.SaveBtnClick(
                OptionsController::Tab(TabControl1->currentIndex()), selectedRow(ListBox1));
        });
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] { handle([&] { m_controller.AddBtnClick(); }); });
    connect(DeleteBtn, &QPushButton::clicked, this,
        [this] { handle([&] { m_controller.DeleteUser(selectedRow(ListBox2)); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { handle([&] { m_controller.HelpBtnClick(); }); });
    connect(GetUsers, &QPushButton::clicked, this, [this] { handle([&] { m_controller.GetUsersClick(); }); });

    connect(ListBox2, &QListView::clicked, this,
        [this](const QModelIndex &index) { handle([&] { m_controller.ListBox2Click(index.row()); }); });
    connect(ListBox3, &QListView::clicked, this,
        [this](const QModelIndex &index) { handle([&] { m_controller.ListBox3Click(index.row()); }); });
    connect(ListBox5, &QListView::clicked, this, [this](const QModelIndex &index) { ListBox5Click(index); });
    connect(ListBox1, &QListView::clicked, this, [this](const QModelIndex &index) { ListBox1Click(index); });
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);

    connect(CMBCOLOR, &QPushButton::clicked, this, [this] { handle([&] { m_controller.CMBCOLORClick(); }); });
    connect(RDUSER1, &QRadioButton::clicked, this, [this] { handle([&] { m_controller.RDUSER1Click(); }); });
    connect(RDUSER2, &QRadioButton::clicked, this, [this] { handle([&] { m_controller.RDUSER2Click(); }); });
    connect(CHKTOEMAIL, &QCheckBox::toggled, this,
        [this](bool checked) { handle([&] { m_controller.CHKTOEMAILChange(checked); }); });
    connect(SpinBox1, &QSpinBox::valueChanged, this,
        [this](int value) { handle([&] { m_controller.SpinBox1Change(value); }); });

    connect(
        &m_controller, &OptionsController::styleRequested, this, [this](int index) { selectStyle(index); });
    connect(&m_controller, &OptionsController::tabRequested, this,
        [this](int tab) { TabControl1->setCurrentIndex(tab); });
    connect(&m_controller, &OptionsController::focusRequested, this, [this](const QString &control) {
        if (auto *w = findChild<QWidget *>(control))
            w->setFocus(Qt::OtherFocusReason);
    });
}

void OptionsWindow::setPeerModel(QAbstractItemModel *model)
{
    QItemSelectionModel *old = ListBox5->selectionModel();
    ListBox5->setModel(model);
    if (old && old != ListBox5->selectionModel())
        old->deleteLater();
}

template <typename F> void OptionsWindow::handle(F &&operation)
{
    // Controls set by the program are not the user's doing.
    if (m_showingFields)
        return;
    readControls();
    guarded(m_prompter, std::forward<F>(operation));
    showFields();
}

void OptionsWindow::readControls()
{
    OptionsFields &f = m_controller.fields;
    f.Edit1 = Edit1->text();
    f.Edit2 = Edit2->text();
    f.CMBFONT = CMBFONT->currentText();
    f.CMBSIZE = CMBSIZE->currentText();
    f.CHKBOLD = CHKBOLD->isChecked();
    f.CHKITALIC = CHKITALIC->isChecked();
    f.LanPassword = EditLanPassword->text();
    f.Edit4 = Edit4->text();
    f.Edit6 = Edit6->text();
    f.RDUSER2 = RDUSER2->isChecked();
    f.Edit3 = Edit3->text();
    f.CHKUSER = CHKUSER->isChecked();
    f.Edit5 = Edit5->text();
    const QList<QLineEdit *> tos = toEdits();
    for (int i = 0; i < tos.size(); ++i)
        f.ToEMail[i] = tos[i]->text();
    f.CHKTOEMAIL = CHKTOEMAIL->isChecked();
    f.SpinBox1 = SpinBox1->value();
}

void OptionsWindow::showFields()
{
    const OptionsFields &f = m_controller.fields;
    m_showingFields = true;
    Edit1->setText(f.Edit1);
    Edit2->setText(f.Edit2);
    CMBFONT->setCurrentText(f.CMBFONT);
    CMBSIZE->setCurrentText(f.CMBSIZE);
    CHKBOLD->setChecked(f.CHKBOLD);
    CHKITALIC->setChecked(f.CHKITALIC);
    setColorChoice(f.CMBCOLOR);
    Edit4->setText(f.Edit4);
    Edit6->setText(f.Edit6);
    EditLanPassword->setText(f.LanPassword);
    LabelLanDefault->setVisible(m_controller.lanPasswordIsDefault());
    (f.RDUSER2 ? RDUSER2 : RDUSER1)->setChecked(true);
    Edit3->setText(f.Edit3);
    CHKUSER->setChecked(f.CHKUSER);
    CHKNOTIFY->setChecked(DesktopSettings::notifications(m_rootPath));
    CHKTRAY->setChecked(DesktopSettings::tray(m_rootPath));
    Edit5->setText(f.Edit5);
    const QList<QLineEdit *> tos = toEdits();
    for (int i = 0; i < tos.size(); ++i)
        tos[i]->setText(f.ToEMail[i]);
    CHKTOEMAIL->setChecked(f.CHKTOEMAIL);
    SpinBox1->setValue(f.SpinBox1);
    m_showingFields = false;
}

void OptionsWindow::setColorChoice(quint32 color)
{
    CMBCOLOR->setIcon(swatch(QColor::fromRgba(color)));
    CMBCOLOR->setText(colorText(color));
    CMBCOLOR->setProperty("color", uint(color));
}

void OptionsWindow::selectStyle(int index)
{
    const QModelIndex at = ListBox1->model()->index(index, 0);
    if (!at.isValid()) {
        ListBox1->clearSelection();
        return;
    }
    ListBox1->setCurrentIndex(at);
    ListBox1->scrollTo(at);
}

void OptionsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void OptionsWindow::FormShow()
{
    applyStyle(this, m_shell.appliedStyle());
    SaveBtn->move(6, kButtonY);
    handle([&] { m_controller.FormShow(); });
}

void OptionsWindow::TabControl1Change(int index)
{
    const bool users = index == OptionsController::UsersTab;
    AddBtn->setVisible(users);
    DeleteBtn->setVisible(users);
    SaveBtn->move(users ? 62 : 6, kButtonY);
}

void OptionsWindow::ListBox1Click(const QModelIndex &index)
{
    handle([&] {
        m_controller.ListBox1Click(index.row(), TabControl1->currentIndex() == OptionsController::StylesTab);
    });
    // The window follows the preview at once, not only at its next showing.
    applyStyle(this, m_shell.appliedStyle());
}

void OptionsWindow::ListBox5Click(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString entry = index.data(Qt::DisplayRole).toString();
    handle([&] { m_controller.ListBox5Click(entry); });
}

bool OptionsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit1)
            handle([&] { m_controller.Edit1DblClick(); });
        else if (watched == Edit2)
            handle([&] { m_controller.Edit2DblClick(); });
    } else if (watched == ListBox2 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        handle([&] { m_controller.DeleteUser(selectedRow(ListBox2)); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void OptionsWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void OptionsWindow::FormResize()
{
    const int w = width();
    for (QLineEdit *e : { Edit1, Edit2, Edit3 })
        e->resize(w - 180, e->height());
    for (QLineEdit *e : { Edit4, Edit6 })
        e->resize(w - 100, e->height());
    LabelLanPassword->move(Edit6->x() + Edit6->width() + 4, LabelLanPassword->y());
    EditLanPassword->setGeometry(Edit6->x() + Edit6->width() + 4, Edit6->y(), 80, kEditHeight);
    ListBox3->resize(w - 80, ListBox3->height());
    ListBox5->resize(w - 50, ListBox5->height());

    // The rest keeps to the window's edges.
    HelpBtn->move(w - HelpBtn->width() - 6, kButtonY);
    Label8->move(w - 165, Label8->y());
    for (QWidget *full : std::initializer_list<QWidget *> {
             ListBox2, Label4, CHKUSER, GRPPERM, Edit5, CHKTOEMAIL, Label14, LabelLanDefault })
        full->resize(w - 16, full->height());
    RDUSER2->move(
        qMax(RDUSER1->x() + RDUSER1->width() + 4, GRPPERM->width() - RDUSER2->width() - 8), RDUSER2->y());
    const int half = (w - 24) / 2;
    const QList<QLineEdit *> tos = toEdits();
    for (int i = 0; i < tos.size(); ++i)
        tos[i]->setGeometry(i % 2 == 0 ? 8 : 16 + half, 80 + (i / 2) * 30, half, kEditHeight);
}
