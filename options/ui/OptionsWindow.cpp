/*
 * Shows and edits the program's options in a dialog whose widgets are built in code at fixed pixel
 * positions over five tabs, with a toolbar above them whose buttons change with the tab. Every
 * edit runs through apply(): readControls() copies the widgets into the controller's fields, the
 * controller operation runs, and showFields() copies the fields back even when the operation
 * throws. While showFields() is writing, m_showingFields makes the widgets' own change signals do
 * nothing. The controller steers the window back through its tab, focus and style signals. The
 * Computers tab and the three desktop switches act at once, outside the controller's Save.
 */
#include "options/ui/OptionsWindow.h"

#include "common/DesktopSettings.h"
#include "common/Guard.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "common/ui/KeyboardReach.h"
#include "data/AppState.h"
#include "data/TableLayout.h"
#include "styles/ui/StyleApply.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Fixed pixel sizes shared by the builders; each toolbar button sits at y 6 with height 28,
// leaving 6 px below it in the 40 px bar.
constexpr int kToolBarHeight = 40;
constexpr int kTabHeight = 25;
constexpr int kEditHeight = 24;
constexpr int kLabelHeight = 18;
constexpr int kButtonY = 6;
constexpr int kButtonHeight = 28;

// The object name set here is what the controller's focusRequested names, and findChild looks it
// up later.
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
    e->setGeometry(place);
    return e;
}

// No edit triggers, so a double click or typing on a row never edits the entry text in the
// controller's string-list models.
QListView *list(const QString &name, const QString &accessible, QWidget *parent, const QRect &place)
{
    auto *l = new QListView(parent);
    l->setObjectName(name);
    l->setAccessibleName(accessible);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setGeometry(place);
    return l;
}

// Inside a QDialog, push buttons default to auto-default, so Enter in a field would press one of
// them; turning that off keeps Enter from clicking toolbar buttons.
QPushButton *toolButton(
    const QString &name, const QString &text, const QString &hint, QWidget *parent, int x, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setGeometry(x, kButtonY, width, kButtonHeight);
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(const QString &name, const QString &text, QWidget *parent, const QRect &place)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(place);
    return c;
}

// A check box whose text wraps onto more lines when the window is narrow.
class WrappingCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // Lets the style draw only the box, with its text cleared, then draws the text itself with
    // word wrap in the area right of the indicator, using the window-text colour of the active or
    // disabled palette group.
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
    // The whole widget is clickable, so clicks on wrapped lines below the first still toggle the
    // box.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    // Text starts 7 px past the indicator's right edge; with the indicator ending at x 15, the
    // text starts at x 22.
    QRect textRect() const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this).right();
        return rect().adjusted(indicator + 7, 0, 0, 0);
    }
};

// A 16 by 16 transparent square outlined in black and filled with the colour, used as the
// font-colour button's icon.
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
    // Gives LabelledComboBox widgets the combo box role, so they are named by their accessible
    // name and not by their current text.
    explicit LabelledComboAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::ComboBox)
    { }
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    // Name returns the accessible name set beside the label; Value returns the current text; other
    // kinds fall back to the base widget's answer.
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
    // Only an editable combo takes a new value; a non-editable one ignores it.
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && combo()->isEditable())
            combo()->setEditText(text);
    }
    // Both actions open the drop-down list.
    QStringList actionNames() const override { return { showMenuAction(), pressAction() }; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }
};

// Answers only for widgets whose class name is LabelledComboBox; nullptr lets Qt try its other
// factories and its default interface.
QAccessibleInterface *labelledComboFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("LabelledComboBox") && object && object->isWidgetType())
        return new LabelledComboAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Looks for a Qt colour name whose rgba matches exactly, and the first match wins; without one the
// #rrggbb form is used, which drops alpha. For example 0xFF123456 matches no name and shows as
// "#123456".
QString colorText(quint32 color)
{
    const QColor c = QColor::fromRgba(color);
    for (const QString &name : QColor::colorNames()) {
        if (QColor::fromString(name).rgba() == c.rgba())
            return name;
    }
    return c.name(QColor::HexRgb);
}

// Returns -1 when there is no model, the model is empty, there is no selection model or nothing is
// selected; otherwise the row of the first selected index. The -1 is what save() takes as "no
// style chosen".
int selectedRow(const QListView *view)
{
    if (!view->model() || view->model()->rowCount() == 0 || !view->selectionModel())
        return -1;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

} // namespace

// The function-local static runs its initialiser once, so the accessibility factory is installed
// on the first construction only and not once per combo.
LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(labelledComboFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Order matters: connectControls() needs every widget built, and layoutControls() then sizes them
// to the starting width.
OptionsWindow::OptionsWindow(
    AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_controller(state, tables, shell, prompter, clock)
    , m_knownComputers(prompter)
    , m_shell(shell)
    , m_prompter(prompter)
    , m_rootPath(state.rootPath)
{
    setObjectName(QStringLiteral("optionsWindow"));
    setWindowTitle(QStringLiteral("Tovalen"));
    // Taller than the first design by the LAN password's row and its notice.
    resize(357, 611);
    // A fixed start position on screen, not one centred on the parent.
    move(750, 350);

    // Zero margins and spacing keep the toolbar and the tabs flush with the window edges and with
    // each other.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(toolBar);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // Tabs at the bottom, in document mode, with a fixed 25 px bar.
    tabs->setTabPosition(QTabWidget::South);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setFixedHeight(kTabHeight);
    tabs->tabBar()->setExpanding(false);
    buildGeneralTab();
    buildUsersTab();
    buildStylesTab();
    buildEMailTab();
    buildComputersTab();
    column->addWidget(tabs, 1);

    connectControls();
    // Adding the first tab emits currentChanged before connectControls() connects it, so the
    // toolbar is set up for the first tab by calling the handler directly.
    onTabChanged(tabs->currentIndex());
    layoutControls();
    KeyboardReach::manage(this);
}

// Several buttons share one x position (Add, Save and Forget all sit at 6); onTabChanged shows
// only the ones for the current tab and moves Save. Help starts at x 0, and layoutControls() moves
// it to the right edge.
void OptionsWindow::buildToolBar()
{
    toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setProperty("toolBar", true);
    // A plain QWidget paints a style-sheet background only with this attribute.
    toolBar->setAttribute(Qt::WA_StyledBackground);
    toolBar->setFixedHeight(kToolBarHeight);
    addUserButton
        = toolButton(QStringLiteral("addUserButton"), QStringLiteral("Add"), QString(), toolBar, 6, 52);
    saveButton = toolButton(
        QStringLiteral("saveButton"), QStringLiteral("Save"), QStringLiteral("Save Options"), toolBar, 6, 52);
    deleteUserButton = toolButton(
        QStringLiteral("deleteUserButton"), QStringLiteral("Delete"), QString(), toolBar, 118, 64);
    helpButton = toolButton(QStringLiteral("helpButton"), QStringLiteral("Help"),
        QStringLiteral("Help with Options"), toolBar, 0, 52);
    findPeersButton = toolButton(
        QStringLiteral("findPeersButton"), QStringLiteral("Get Users"), QString(), toolBar, 190, 80);
    findPeersButton->setVisible(false);
    forgetComputerButton = toolButton(QStringLiteral("forgetComputerButton"), QStringLiteral("Forget"),
        QStringLiteral("Forget the chosen computers: they pair again with the LAN password"), toolBar, 6, 64);
    forgetAllComputersButton = toolButton(QStringLiteral("forgetAllComputersButton"),
        QStringLiteral("Forget All"), QStringLiteral("Forget every known computer"), toolBar, 74, 80);
}

// Built parentless; addTab reparents it into the tab widget.
void OptionsWindow::buildGeneralTab()
{
    generalTab = new QWidget;
    generalTab->setObjectName(QStringLiteral("generalTab"));
    buildFolderAndFontControls(generalTab);
    buildStartupControls(generalTab);
    buildPermissionGroup(generalTab);
    tabs->addTab(generalTab, QStringLiteral("General"));
}

// The folders, the message font and the desktop switches.
void OptionsWindow::buildFolderAndFontControls(QWidget *p)
{
    receivedFilesLabel = label(QStringLiteral("receivedFilesLabel"),
        QStringLiteral("Save Received  Files in Folder: "), p, { 8, 6, 330, kLabelHeight });
    receivedFilesEdit = edit(QStringLiteral("receivedFilesEdit"), QStringLiteral("Folder for received files"),
        p, { 8, 24, 177, kEditHeight });
    // Tells the user about the double click that eventFilter turns into the folder and sound
    // choosers.
    locateHintLabel = label(QStringLiteral("locateHintLabel"),
        QStringLiteral("Double Click on Fields to Locate."), p, { 192, 24, 157, 48 });
    locateHintLabel->setWordWrap(true);
    locateHintLabel->setAlignment(Qt::AlignCenter);
    notificationSoundLabel = label(QStringLiteral("notificationSoundLabel"),
        QStringLiteral("Use This Audio File to Notify:"), p, { 8, 54, 330, kLabelHeight });
    notificationSoundEdit = edit(QStringLiteral("notificationSoundEdit"),
        QStringLiteral("Notification sound file"), p, { 8, 72, 177, kEditHeight });

    fontLabel = label(
        QStringLiteral("fontLabel"), QStringLiteral("Select Font:"), p, { 8, 104, 160, kLabelHeight });
    fontCombo = new LabelledComboBox(p);
    fontCombo->setObjectName(QStringLiteral("fontCombo"));
    fontCombo->setAccessibleName(QStringLiteral("Select Font"));
    // Editable without insertion, so a typed font name is read through currentText() and never
    // added to the list.
    fontCombo->setEditable(true);
    fontCombo->setInsertPolicy(QComboBox::NoInsert);
    fontCombo->addItems({ "Arial", "Arial Black", "Botang", "Book Antiqua", "Calibri", "Comic Sans MS",
        "Courier", "Courier New", "Impact", "Modern", "MS Serif", "MS San Serif", "Papyrus",
        "Times New Roman", "Script", "Segove UI", "Small Fonts", "System", "Tahoma", "Verdana" });
    fontCombo->setGeometry(8, 122, 170, kEditHeight);
    fontSizeLabel = label(
        QStringLiteral("fontSizeLabel"), QStringLiteral("Font Size:"), p, { 190, 104, 100, kLabelHeight });
    // The typed name is cut at the length Layouts::options() gives for "Font".
    fontCombo->lineEdit()->setMaxLength(Layouts::options().textSize(QStringLiteral("Font")));
    fontSizeCombo = new LabelledComboBox(p);
    fontSizeCombo->setObjectName(QStringLiteral("fontSizeCombo"));
    fontSizeCombo->setAccessibleName(QStringLiteral("Font Size"));
    fontSizeCombo->setEditable(true);
    fontSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    // No completion: a typed "1" would quietly become "10"; what is typed is what is checked.
    fontSizeCombo->setCompleter(nullptr);
    fontSizeCombo->addItems(
        { "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "28", "36", "48", "72" });
    fontSizeCombo->setGeometry(190, 122, 72, kEditHeight);
    // Ties each label to its control, so the label's shortcut moves focus there.
    fontLabel->setBuddy(fontCombo);
    fontSizeLabel->setBuddy(fontSizeCombo);

    boldCheck = checkBox(QStringLiteral("boldCheck"), QStringLiteral("Bold"), p, { 8, 152, 70, 22 });
    italicCheck = checkBox(QStringLiteral("italicCheck"), QStringLiteral("Italic"), p, { 84, 152, 80, 22 });
    notifyCheck = checkBox(QStringLiteral("notifyCheck"), QStringLiteral("Notify"), p, { 170, 152, 80, 22 });
    notifyCheck->setToolTip(
        QStringLiteral("Desktop notification when something arrives while Tovalen is not the "
                       "active window"));
    notifyCheck->setAccessibleName(QStringLiteral("Desktop notifications"));
    trayCheck = checkBox(QStringLiteral("trayCheck"), QStringLiteral("Tray icon"), p, { 254, 152, 95, 22 });
    trayCheck->setToolTip(
        QStringLiteral("Tovalen in the system tray with the unread arrivals; closing the window "
                       "keeps it running there"));
    trayCheck->setAccessibleName(QStringLiteral("Tray icon, close to tray"));
    // Its handler writes or removes the autostart entry at once, not on Save.
    loginStartCheck = checkBox(
        QStringLiteral("loginStartCheck"), QStringLiteral("Start at login"), p, { 254, 176, 103, 20 });
    loginStartCheck->setToolTip(QStringLiteral("Tovalen starts by itself when you log in to the desktop"));
    loginStartCheck->setAccessibleName(QStringLiteral("Start at login"));
    fontColorLabel = label(
        QStringLiteral("fontColorLabel"), QStringLiteral("Font Color:"), p, { 8, 178, 160, kLabelHeight });
    // A swatch with the colour's name; the colour dialog picks another.
    fontColorButton = new QPushButton(p);
    fontColorButton->setObjectName(QStringLiteral("fontColorButton"));
    fontColorButton->setAccessibleName(QStringLiteral("Font Color"));
    fontColorButton->setAutoDefault(false);
    // Left-aligned text with padding keeps the swatch icon and the colour's name together at the
    // left of the wide button.
    fontColorButton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 6px;"));
    fontColorButton->setGeometry(8, 196, 254, kEditHeight + 2);
    fontColorLabel->setBuddy(fontColorButton);
    receivedFilesLabel->setBuddy(receivedFilesEdit);
    notificationSoundLabel->setBuddy(notificationSoundEdit);
}

// Who is chosen at start, who this copy is, and the LAN password.
void OptionsWindow::buildStartupControls(QWidget *p)
{
    startupUsersLabel = label(QStringLiteral("startupUsersLabel"),
        QStringLiteral("Click on IP/User for Program StartUp"), p, { 8, 228, 330, kLabelHeight });
    startupUserList
        = list(QStringLiteral("startupUserList"), QStringLiteral("Start-up users"), p, { 8, 246, 277, 84 });
    // Shows the controller's start-up entries; a click passes the row to chooseStartupUser().
    startupUserList->setModel(m_controller.startupEntries());
    remoteUserLabel = label(QStringLiteral("remoteUserLabel"), QStringLiteral("Select Startup Remote User"),
        p, { 8, 336, 330, kLabelHeight });
    remoteUserEdit = edit(QStringLiteral("remoteUserEdit"), QStringLiteral("Start-up remote user"), p,
        { 8, 354, 257, kEditHeight });
    localUserLabel = label(
        QStringLiteral("localUserLabel"), QStringLiteral("Local User"), p, { 8, 384, 330, kLabelHeight });
    localUserEdit = edit(
        QStringLiteral("localUserEdit"), QStringLiteral("Local user"), p, { 8, 402, 257, kEditHeight });
    // Limited to the length Layouts::options() gives for "LocalUser".
    localUserEdit->setMaxLength(Layouts::options().textSize(QStringLiteral("LocalUser")));
    // The LAN password, beside the user name; once saved it is never shown.
    lanPasswordLabel = label(QStringLiteral("lanPasswordLabel"), QStringLiteral("LAN Password"), p,
        { 269, 384, 84, kLabelHeight });
    lanPasswordEdit = edit(
        QStringLiteral("lanPasswordEdit"), QStringLiteral("LAN Password"), p, { 269, 402, 80, kEditHeight });
    // Masked input; what the box shows after an operation is whatever the controller left in the
    // lanPassword field.
    lanPasswordEdit->setEchoMode(QLineEdit::Password);
    lanPasswordEdit->setToolTip(
        QStringLiteral("Type a new password to change it; leave it empty to keep the one in use. "
                       "Every computer running Tovalen on the network needs the same one."));
    lanPasswordLabel->setBuddy(lanPasswordEdit);
    // Shown only while the controller reports that the default LAN password is in use, as
    // showFields() decides.
    lanPasswordDefaultLabel = label(QStringLiteral("lanPasswordDefaultLabel"),
        QStringLiteral("The LAN password is still the program's default: any copy of Tovalen on the network "
                       "can connect to this one. Set your own, the same on every computer."),
        p, { 8, 430, 341, 44 });
    lanPasswordDefaultLabel->setWordWrap(true);
    startupUsersLabel->setBuddy(startupUserList);
    remoteUserLabel->setBuddy(remoteUserEdit);
    localUserLabel->setBuddy(localUserEdit);
}

// The two radios share the group box as parent, so Qt makes them exclusive. Listed users starts
// checked until showFields() sets the real choice.
void OptionsWindow::buildPermissionGroup(QWidget *p)
{
    permissionGroup = new QGroupBox(QStringLiteral(" Select Receive Permissions "), p);
    permissionGroup->setObjectName(QStringLiteral("permissionGroup"));
    permissionGroup->setGeometry(8, 478, 341, 58);
    listedUsersRadio = new QRadioButton(QStringLiteral("Receive from Users Above  "), permissionGroup);
    listedUsersRadio->setObjectName(QStringLiteral("listedUsersRadio"));
    listedUsersRadio->setGeometry(10, 24, 190, 24);
    allUsersRadio = new QRadioButton(QStringLiteral("Allow All Users"), permissionGroup);
    allUsersRadio->setObjectName(QStringLiteral("allUsersRadio"));
    allUsersRadio->setGeometry(204, 24, 130, 24);
    listedUsersRadio->setChecked(true);
}

// The event filter on the user list turns the Delete key into a user deletion.
void OptionsWindow::buildUsersTab()
{
    usersTab = new QWidget;
    usersTab->setObjectName(QStringLiteral("usersTab"));
    QWidget *p = usersTab;
    userList = list(QStringLiteral("userList"), QStringLiteral("Known users"), p, { 8, 8, 341, 120 });
    userList->setModel(m_controller.userEntries());
    userList->installEventFilter(this);
    usersHintLabel = label(QStringLiteral("usersHintLabel"),
        QStringLiteral("Click Add to add a new User to your List. Select the Name of the User from the "
                       "List below. Check Block User from Sending Files if only Text allowed. Click the "
                       "Save button above to Finalize."),
        p, { 8, 134, 341, 74 });
    usersHintLabel->setWordWrap(true);
    // No model yet; setPeerModel() gives it one from outside.
    peerList = list(QStringLiteral("peerList"), QStringLiteral("Computers found on the network"), p,
        { 8, 212, 307, 150 });
    userNameLabel = label(QStringLiteral("userNameLabel"), QStringLiteral("Enter User Name:"), p,
        { 8, 370, 330, kLabelHeight });
    userNameEdit
        = edit(QStringLiteral("userNameEdit"), QStringLiteral("User name"), p, { 8, 388, 177, kEditHeight });
    userNameLabel->setBuddy(userNameEdit);
    blockUserCheck = checkBox(QStringLiteral("blockUserCheck"),
        QStringLiteral("Block User from Sending Files to Local User"), p, { 8, 420, 341, 24 });
    tabs->addTab(usersTab, QStringLiteral("Users"));
}

// A layout stretches the list over the whole tab, so it is built with an empty rectangle.
void OptionsWindow::buildStylesTab()
{
    stylesTab = new QWidget;
    stylesTab->setObjectName(QStringLiteral("stylesTab"));
    auto *fill = new QVBoxLayout(stylesTab);
    fill->setContentsMargins(0, 0, 0, 0);
    styleList = list(QStringLiteral("styleList"), QStringLiteral("Styles"), stylesTab, {});
    styleList->setModel(m_controller.styleNames());
    fill->addWidget(styleList);
    tabs->addTab(stylesTab, QStringLiteral("Styles"));
}

void OptionsWindow::buildEMailTab()
{
    mailTab = new QWidget;
    mailTab->setObjectName(QStringLiteral("mailTab"));
    QWidget *p = mailTab;
    fromLabel = label(
        QStringLiteral("fromLabel"), QStringLiteral("From EMail Address:"), p, { 8, 8, 330, kLabelHeight });
    fromEdit
        = edit(QStringLiteral("fromEdit"), QStringLiteral("From address"), p, { 8, 26, 341, kEditHeight });
    fromEdit->setMaxLength(Layouts::options().textSize(QStringLiteral("FromEMail")));
    fromLabel->setBuddy(fromEdit);
    toLabel = label(
        QStringLiteral("toLabel"), QStringLiteral("To EMail Addresses:"), p, { 8, 60, 330, kLabelHeight });
    // The ten recipient boxes are built with no geometry; layoutControls() places them in two
    // columns. Each is limited to the length of its own ToEMail1 to ToEMail10 entry.
    for (int i = 0; i < int(recipientEdits.size()); ++i) {
        recipientEdits[i] = edit(
            QStringLiteral("recipientEdit%1").arg(i + 1), QStringLiteral("To address %1").arg(i + 1), p, {});
        recipientEdits[i]->setMaxLength(Layouts::options().textSize(QStringLiteral("ToEMail%1").arg(i + 1)));
    }
    toLabel->setBuddy(recipientEdits[0]);
    // 36 px tall, room for the long label to wrap onto two lines.
    autoFillToCheck
        = new WrappingCheckBox(QStringLiteral("Automatically Fill To EMail Address with above Addresses"), p);
    autoFillToCheck->setObjectName(QStringLiteral("autoFillToCheck"));
    autoFillToCheck->setGeometry(8, 232, 341, 36);
    gmailCountLabel = label(QStringLiteral("gmailCountLabel"),
        QStringLiteral("Select Number of GMail EMails to Read on Receive"), p, { 8, 276, 341, kLabelHeight });
    gmailCountLabel->setWordWrap(true);
    gmailCountSpin = new QSpinBox(p);
    gmailCountSpin->setObjectName(QStringLiteral("gmailCountSpin"));
    gmailCountSpin->setAccessibleName(QStringLiteral("Number of messages to read"));
    // Starts at 10, the same as gmailReadCount's default in OptionsFields.
    gmailCountSpin->setRange(0, 1000);
    gmailCountSpin->setValue(10);
    gmailCountSpin->setGeometry(8, 298, 100, kEditHeight);
    gmailCountLabel->setBuddy(gmailCountSpin);
    tabs->addTab(mailTab, QStringLiteral("EMail"));
}

// The computers this copy has paired with, known by their keys.
void OptionsWindow::buildComputersTab()
{
    computersTab = new QWidget;
    computersTab->setObjectName(QStringLiteral("computersTab"));
    QWidget *p = computersTab;
    computersHintLabel = label(QStringLiteral("computersHintLabel"),
        QStringLiteral("Computers that paired with this one. Nobody else can pose as them. Forget the ones "
                       "you no longer use: when all are recent and the list is full, new computers are "
                       "refused. A forgotten computer pairs again with the LAN password."),
        p, { 8, 8, 341, 74 });
    computersHintLabel->setWordWrap(true);
    knownComputerList = new QTreeView(p);
    knownComputerList->setObjectName(QStringLiteral("knownComputerList"));
    knownComputerList->setAccessibleName(QStringLiteral("Known computers"));
    knownComputerList->setRootIsDecorated(false);
    knownComputerList->setUniformRowHeights(true);
    knownComputerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows and several at once, so Forget can drop many computers together.
    knownComputerList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    knownComputerList->setSelectionBehavior(QAbstractItemView::SelectRows);
    knownComputerList->setModel(&m_knownComputers);
    // The name column takes the spare width while the computer and last-seen columns fit their
    // contents; without this the last column would take the stretch.
    knownComputerList->header()->setStretchLastSection(false);
    knownComputerList->header()->setSectionResizeMode(KnownComputerList::NameColumn, QHeaderView::Stretch);
    knownComputerList->header()->setSectionResizeMode(
        KnownComputerList::ComputerColumn, QHeaderView::ResizeToContents);
    knownComputerList->header()->setSectionResizeMode(
        KnownComputerList::LastSeenColumn, QHeaderView::ResizeToContents);
    knownComputerList->setGeometry(8, 88, 341, 340);
    // The filter maps the Delete key to the Forget button.
    knownComputerList->installEventFilter(this);
    computersUnreadableLabel = label(QStringLiteral("computersUnreadableLabel"),
        QStringLiteral("The list of known computers cannot be read, so new computers are refused. "
                       "Forget All sets it aside and starts a new one."),
        p, { 8, 436, 341, 44 });
    computersUnreadableLabel->setWordWrap(true);
    // Hidden until showKnownComputers() finds the list unreadable.
    computersUnreadableLabel->setVisible(false);
    tabs->addTab(computersTab, QStringLiteral("Computers"));
}

// Every handler goes through connectGuarded() with the prompter; the event filter gives events the
// same guarding by hand with guarded().
void OptionsWindow::connectControls()
{
    Prompter &p = m_prompter;
    // The desktop switches bypass apply() and the controller; each toggle is stored at once.
    connectGuarded(notifyCheck, &QCheckBox::toggled, this, p,
        [this](bool on) { storeDesktopSwitch(QStringLiteral("Notifications"), on); });
    connectGuarded(trayCheck, &QCheckBox::toggled, this, p,
        [this](bool on) { storeDesktopSwitch(QStringLiteral("Tray"), on); });
    // Returns while showFields() is setting the box, so showing the window never writes or removes
    // the entry.
    connectGuarded(loginStartCheck, &QCheckBox::toggled, this, p, [this](bool on) {
        if (m_showingFields)
            return;
        // The box shows whether the entry is there, also after a failure.
        const auto shown = qScopeGuard([this] {
            const QSignalBlocker quiet(loginStartCheck);
            loginStartCheck->setChecked(m_controller.startsAtLogin());
        });
        m_controller.setStartAtLogin(on);
    });
    connectGuarded(tabs, &QTabWidget::currentChanged, this, p, &OptionsWindow::onTabChanged);
    // The tab index becomes a Tab directly, which relies on the tabs being added in the enum's
    // order: General, Users, Styles, EMail, Computers. The style row is -1 when nothing is
    // selected.
    connectGuarded(saveButton, &QPushButton::clicked, this, p, [this] {
        apply(
            [&] { m_controller.save(OptionsController::Tab(tabs->currentIndex()), selectedRow(styleList)); });
    });
    connectGuarded(addUserButton, &QPushButton::clicked, this, p,
        [this] { apply([&] { m_controller.beginNewUser(); }); });
    connectGuarded(deleteUserButton, &QPushButton::clicked, this, p,
        [this] { apply([&] { m_controller.deleteUser(selectedRow(userList)); }); });
    connectGuarded(
        helpButton, &QPushButton::clicked, this, p, [this] { apply([&] { m_controller.showHelp(); }); });
    connectGuarded(findPeersButton, &QPushButton::clicked, this, p,
        [this] { apply([&] { m_controller.fillPeerList(); }); });
    // Collects the row numbers of every selected row; the scope guard updates the unreadable
    // notice and the Forget All button even if forgetting throws.
    connectGuarded(forgetComputerButton, &QPushButton::clicked, this, p, [this] {
        const auto shown = qScopeGuard([this] { showKnownComputers(); });
        QList<int> rows;
        for (const QModelIndex &row : knownComputerList->selectionModel()->selectedRows())
            rows << row.row();
        m_knownComputers.forget(rows);
    });
    connectGuarded(forgetAllComputersButton, &QPushButton::clicked, this, p, [this] {
        const auto shown = qScopeGuard([this] { showKnownComputers(); });
        m_knownComputers.forgetAll();
    });

    connectGuarded(userList, &QListView::clicked, this, p,
        [this](const QModelIndex &index) { apply([&] { m_controller.loadUser(index.row()); }); });
    connectGuarded(startupUserList, &QListView::clicked, this, p,
        [this](const QModelIndex &index) { apply([&] { m_controller.chooseStartupUser(index.row()); }); });
    connectGuarded(peerList, &QListView::clicked, this, p, &OptionsWindow::onPeerClicked);
    connectGuarded(styleList, &QListView::clicked, this, p, &OptionsWindow::onStyleClicked);
    // The filters catch double clicks on these two boxes and open the folder and sound choosers.
    receivedFilesEdit->installEventFilter(this);
    notificationSoundEdit->installEventFilter(this);

    connectGuarded(fontColorButton, &QPushButton::clicked, this, p,
        [this] { apply([&] { m_controller.chooseFontColor(); }); });
    connectGuarded(listedUsersRadio, &QRadioButton::clicked, this, p,
        [this] { apply([&] { m_controller.receiveFromListedUsers(); }); });
    connectGuarded(allUsersRadio, &QRadioButton::clicked, this, p,
        [this] { apply([&] { m_controller.receiveFromAllUsers(); }); });
    connectGuarded(autoFillToCheck, &QCheckBox::toggled, this, p,
        [this](bool checked) { apply([&] { m_controller.setUseDefaultRecipients(checked); }); });
    // The spin box's int converts to the double that setGmailReadCount() takes. A value set by
    // showFields() is ignored, because apply() returns while m_showingFields is set.
    connectGuarded(gmailCountSpin, &QSpinBox::valueChanged, this, p,
        [this](int value) { apply([&] { m_controller.setGmailReadCount(value); }); });

    // The controller picks the style, the tab and the focused control itself; the window only
    // carries these out.
    connectGuarded(&m_controller, &OptionsController::styleRequested, this, p, &OptionsWindow::selectStyle);
    connectGuarded(&m_controller, &OptionsController::tabRequested, this, p,
        [this](int tab) { tabs->setCurrentIndex(tab); });
    connectGuarded(
        &m_controller, &OptionsController::focusRequested, this, p, [this](const QString &control) {
            // findChild searches all descendants by object name; an unknown name does nothing.
            if (auto *w = findChild<QWidget *>(control))
                w->setFocus(Qt::OtherFocusReason);
        });
}

// Ignored while showFields() is setting the boxes. On failure the error is shown and the box stays
// as the user left it.
void OptionsWindow::storeDesktopSwitch(const QString &key, bool on)
{
    if (!m_showingFields && !DesktopSettings::store(m_rootPath, key, on))
        m_prompter.showError(QStringLiteral("The setting could not be stored in Tovalen.ini."));
}

void OptionsWindow::setKnownComputers(KnownComputers *source)
{
    m_knownComputers.setSource(source);
    showKnownComputers();
}

// Forget All is enabled when there is something to forget or the list is unreadable, since in that
// case it sets the old list aside and starts a new one.
void OptionsWindow::showKnownComputers()
{
    computersUnreadableLabel->setVisible(m_knownComputers.unreadable());
    forgetAllComputersButton->setEnabled(m_knownComputers.rowCount() > 0 || m_knownComputers.unreadable());
}

// setModel() gives the view a new selection model and does not delete the old one, so it is
// deleted here, later, in case it is still in use while a signal is being delivered.
void OptionsWindow::setPeerModel(QAbstractItemModel *model)
{
    QItemSelectionModel *old = peerList->selectionModel();
    peerList->setModel(model);
    if (old && old != peerList->selectionModel())
        old->deleteLater();
}

// The m_showingFields check also stops re-entry, because showFields() fires toggled and
// valueChanged signals whose handlers call apply().
template <typename F> void OptionsWindow::apply(F &&operation)
{
    // Controls set by the program are not the user's doing.
    if (m_showingFields)
        return;
    // The controller must see what the user typed before it validates or saves anything.
    readControls();
    try {
        operation();
    } catch (...) {
        // What the operation changed before it failed is shown, then the failure.
        showFields();
        throw;
    }
    showFields();
}

// The font colour is not read here: it lives only in the fields and changes through
// chooseFontColor() or setFontColor().
void OptionsWindow::readControls()
{
    OptionsFields &f = m_controller.fields;
    f.receivedFilesFolder = receivedFilesEdit->text();
    f.notificationSound = notificationSoundEdit->text();
    f.fontName = fontCombo->currentText();
    f.fontSize = fontSizeCombo->currentText();
    f.bold = boldCheck->isChecked();
    f.italic = italicCheck->isChecked();
    f.lanPassword = lanPasswordEdit->text();
    f.remoteUser = remoteUserEdit->text();
    f.localUser = localUserEdit->text();
    f.bypassBlockList = allUsersRadio->isChecked();
    f.userName = userNameEdit->text();
    f.userBlocked = blockUserCheck->isChecked();
    f.fromAddress = fromEdit->text();
    for (int i = 0; i < int(recipientEdits.size()); ++i)
        f.defaultRecipients[i] = recipientEdits[i]->text();
    f.useDefaultRecipients = autoFillToCheck->isChecked();
    f.gmailReadCount = gmailCountSpin->value();
}

// The flag stays set for the whole write-back, so every change signal fired by these setters is
// ignored by apply() and by the desktop switches.
void OptionsWindow::showFields()
{
    const OptionsFields &f = m_controller.fields;
    m_showingFields = true;
    receivedFilesEdit->setText(f.receivedFilesFolder);
    notificationSoundEdit->setText(f.notificationSound);
    fontCombo->setCurrentText(f.fontName);
    fontSizeCombo->setCurrentText(f.fontSize);
    boldCheck->setChecked(f.bold);
    italicCheck->setChecked(f.italic);
    setColorChoice(f.fontColor);
    remoteUserEdit->setText(f.remoteUser);
    localUserEdit->setText(f.localUser);
    lanPasswordEdit->setText(f.lanPassword);
    lanPasswordDefaultLabel->setVisible(m_controller.lanPasswordIsDefault());
    (f.bypassBlockList ? allUsersRadio : listedUsersRadio)->setChecked(true);
    userNameEdit->setText(f.userName);
    blockUserCheck->setChecked(f.userBlocked);
    // The three desktop switches come from the desktop settings and the autostart entry, not from
    // the fields.
    notifyCheck->setChecked(DesktopSettings::notifications(m_rootPath));
    trayCheck->setChecked(DesktopSettings::tray(m_rootPath));
    loginStartCheck->setChecked(m_controller.startsAtLogin());
    fromEdit->setText(f.fromAddress);
    for (int i = 0; i < int(recipientEdits.size()); ++i)
        recipientEdits[i]->setText(f.defaultRecipients[i]);
    autoFillToCheck->setChecked(f.useDefaultRecipients);
    gmailCountSpin->setValue(f.gmailReadCount);
    m_showingFields = false;
}

// Updates the swatch and the name, and keeps the raw colour value on the button as its "color"
// property.
void OptionsWindow::setColorChoice(quint32 color)
{
    fontColorButton->setIcon(swatch(QColor::fromRgba(color)));
    fontColorButton->setText(colorText(color));
    fontColorButton->setProperty("color", uint(color));
}

// An index outside the model, such as -1, gives an invalid index and clears the selection instead.
void OptionsWindow::selectStyle(int index)
{
    const QModelIndex at = styleList->model()->index(index, 0);
    if (!at.isValid()) {
        styleList->clearSelection();
        return;
    }
    styleList->setCurrentIndex(at);
    styleList->scrollTo(at);
}

// Spontaneous show events come from the window system, such as restoring from minimised; only a
// show() by the program reloads the fields.
void OptionsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        onShown();
}

// The current style is applied first, and Save goes back to its usual place before the reload,
// which may switch tabs through tabRequested.
void OptionsWindow::onShown()
{
    applyStyle(this, m_shell.appliedStyle());
    saveButton->move(6, kButtonY);
    // Run under guarded() because no signal handler is guarding this path; a failed reload still
    // shows the fields through apply().
    guarded(m_prompter, [&] { apply([&] { m_controller.reload(); }); });
    m_knownComputers.reload();
    showKnownComputers();
}

// On the Users tab the bar reads Add at 6, Save at 62 and Delete at 118; on the others Save sits
// alone at 6, and on Computers it is hidden in favour of the two Forget buttons.
void OptionsWindow::onTabChanged(int index)
{
    const bool users = index == OptionsController::UsersTab;
    addUserButton->setVisible(users);
    deleteUserButton->setVisible(users);
    saveButton->move(users ? 62 : 6, kButtonY);
    // Nothing on the Computers tab waits for Save: forgetting acts at once.
    const bool computers = index == OptionsController::ComputersTab;
    saveButton->setVisible(!computers);
    forgetComputerButton->setVisible(computers);
    forgetAllComputersButton->setVisible(computers);
}

// The guard restyles the window after apply() returns or throws, so a failed preview still leaves
// the window in the style that is actually applied.
void OptionsWindow::onStyleClicked(const QModelIndex &index)
{
    // The window follows the preview at once, not only at its next showing, even when the preview failed.
    const auto restyle = qScopeGuard([this] { applyStyle(this, m_shell.appliedStyle()); });
    apply([&] {
        m_controller.previewStyle(index.row(), tabs->currentIndex() == OptionsController::StylesTab);
    });
}

// Clicks outside any row give an invalid index and are ignored; the row's display text is the
// profile entry passed to choosePeer().
void OptionsWindow::onPeerClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString entry = index.data(Qt::DisplayRole).toString();
    apply([&] { m_controller.choosePeer(entry); });
}

// A double click is acted on but not consumed, so it still reaches the line edit. The Delete key
// is consumed on both lists, so the views do nothing more with it.
bool OptionsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Events, unlike signals, are guarded here.
        if (watched == receivedFilesEdit)
            guarded(m_prompter, [&] { apply([&] { m_controller.chooseReceivedFilesFolder(); }); });
        else if (watched == notificationSoundEdit)
            guarded(m_prompter, [&] { apply([&] { m_controller.chooseNotificationSound(); }); });
    } else if (watched == userList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        guarded(m_prompter, [&] { apply([&] { m_controller.deleteUser(selectedRow(userList)); }); });
        return true;
    } else if (watched == knownComputerList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // click() goes through the button's own guarded handler, so forgetting by key and by mouse
        // behave the same.
        forgetComputerButton->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void OptionsWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

// At the starting width of 357 this reproduces the built geometry: path boxes 177 wide, user boxes
// 257, the password box at 8 + 257 + 4 = 269, the start-up list 277, the peer list 307 and
// full-width controls 341.
void OptionsWindow::layoutControls()
{
    const int w = width();
    for (QLineEdit *e : { receivedFilesEdit, notificationSoundEdit, userNameEdit })
        e->resize(w - 180, e->height());
    for (QLineEdit *e : { remoteUserEdit, localUserEdit })
        e->resize(w - 100, e->height());
    lanPasswordLabel->move(localUserEdit->x() + localUserEdit->width() + 4, lanPasswordLabel->y());
    lanPasswordEdit->setGeometry(
        localUserEdit->x() + localUserEdit->width() + 4, localUserEdit->y(), 80, kEditHeight);
    startupUserList->resize(w - 80, startupUserList->height());
    peerList->resize(w - 50, peerList->height());

    // The rest keeps to the window's edges.
    helpButton->move(w - helpButton->width() - 6, kButtonY);
    locateHintLabel->move(w - 165, locateHintLabel->y());
    for (QWidget *full : std::initializer_list<QWidget *> { userList, usersHintLabel, blockUserCheck,
             permissionGroup, fromEdit, autoFillToCheck, gmailCountLabel, lanPasswordDefaultLabel,
             computersHintLabel, knownComputerList, computersUnreadableLabel })
        full->resize(w - 16, full->height());
    // All Users keeps at least 4 px right of the first radio: at width 357 that is max(10 + 190 +
    // 4, 341 - 130 - 8) = 204.
    allUsersRadio->move(qMax(listedUsersRadio->x() + listedUsersRadio->width() + 4,
                            permissionGroup->width() - allUsersRadio->width() - 8),
        allUsersRadio->y());
    // Two columns with an 8 px gap between them; at width 357, half is 166, so the columns start
    // at x 8 and 182, and the five rows sit at y 80, 110, 140, 170 and 200, above the auto-fill
    // box at 232.
    const int half = (w - 24) / 2;
    for (int i = 0; i < int(recipientEdits.size()); ++i)
        recipientEdits[i]->setGeometry(i % 2 == 0 ? 8 : 16 + half, 80 + (i / 2) * 30, half, kEditHeight);
}
