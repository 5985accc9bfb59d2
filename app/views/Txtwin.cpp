// KestrovaII: the text window.
#include "Txtwin.h"

#include "Memo.h"
#include "Messages.h"
#include "OpenCheck.h"
#include "ProgramImages.h"
#include "ReplacedFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Works on the text of the path alone and never touches the disk: "/data/run/log.txt" gives
// "log.txt", and a path ending in a slash gives an empty string.
QString withoutFolder(const QString &name)
{
    return QFileInfo(name).fileName();
}

// The action is a Qt child of owner and is deleted with it. It is also added to owner's action
// list, because a shortcut limited to a widget is looked up through the widgets its action was
// added to.
QAction *newAction(QWidget *owner, const char *name, const QString &caption, const QString &hint,
    const QKeySequence &shortcut = QKeySequence())
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    owner->addAction(action);
    return action;
}

} // namespace

// ---- find dialog ----

TFindDialog::TFindDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    auto *label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setBuddy(FindEdit);
    WholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWordBox->setObjectName(QStringLiteral("WholeWordBox"));
    // Stays disabled because the search takes only the text and the case choice; nothing reads
    // this box.
    WholeWordBox->setEnabled(false);
    MatchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCaseBox->setObjectName(QStringLiteral("MatchCaseBox"));
    FindNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
    FindNextButton->setObjectName(QStringLiteral("FindNextButton"));
    FindNextButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    grid->addWidget(FindNextButton, 0, 2);
    grid->addWidget(WholeWordBox, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(MatchCaseBox, 2, 0, 1, 2);

    // The click is passed on as the dialog's own signal. The dialog does no searching: the text
    // window holds the text and the line to go on from.
    connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

QString TFindDialog::FindText() const
{
    return FindEdit->text();
}

void TFindDialog::SetFindText(const QString &text)
{
    FindEdit->setText(text);
}

bool TFindDialog::MatchCase() const
{
    return MatchCaseBox->isChecked();
}

// ---- text window ----

TTxtWin::TTxtWin(MdiHost *Main, QWidget *parent)
    : QWidget(parent)
    , m_mainWindow(Main ? Main->hostWindow() : nullptr)
{
    setObjectName(QStringLiteral("TxtWin"));
    // Set on the window before the editor is created, so that the editor inherits it and the tab
    // width below is measured in the same font. With a space 8 pixels wide the stops lie 64 pixels
    // apart.
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);

    Memo1 = new TMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab stops every eight characters, as text files expect.
    Memo1->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Files dropped on the text go to the main window, like anywhere else.
    Memo1->setAcceptDrops(false);
    // In a scroll area the viewport is a widget of its own lying under the mouse, so refusing
    // drops on the editor alone is not enough.
    Memo1->viewport()->setAcceptDrops(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    setFocusProxy(Memo1);

    FindDialog1 = new TFindDialog(this);
    FindDialog1->setWindowFlag(Qt::Dialog);
    connect(FindDialog1, &TFindDialog::find, this, &TTxtWin::FindNext);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // The window asks about an existing file itself.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // "*.*" means every file; here a name needs no dot.
    SaveDialog1->setNameFilter(QStringLiteral("*.* (*)"));

    // The order matters: the actions connect to Memo1, which must exist by now, and the menus take
    // the action pointers, which are null until createActions() has run.
    createActions();
    createMenus(Main);

    // A change after the close question was answered must be asked about again.
    connect(Memo1, &TMemo::textChanged, this, [this] { m_closeAgreed = false; });
}

// Nothing is deleted by hand: the editor, dialogs, actions and menus are Qt children of the
// window, and the main window is only watched through a QPointer.
TTxtWin::~TTxtWin() = default;

void TTxtWin::createActions()
{
    EditCopy1 = newAction(this, "EditCopy1", QStringLiteral("&Copy"), QStringLiteral("Copy"),
        QKeySequence(Qt::CTRL | Qt::Key_C));
    EditCut1 = newAction(this, "EditCut1", QStringLiteral("Cu&t"), QStringLiteral("Cut"),
        QKeySequence(Qt::CTRL | Qt::Key_X));
    EditDelete1 = newAction(
        this, "EditDelete1", QStringLiteral("&Delete"), QString(), QKeySequence(Qt::Key_Delete));
    EditPaste1 = newAction(this, "EditPaste1", QStringLiteral("&Paste"), QStringLiteral("Paste"),
        QKeySequence(Qt::CTRL | Qt::Key_V));
    EditSelectAll1 = newAction(this, "EditSelectAll1", QStringLiteral("Select &All"), QString());
    EditSearch1
        = newAction(this, "EditSearch1", QStringLiteral("&Search"), QStringLiteral("Search Text"));
    WindowClose1 = newAction(this, "WindowClose1", QStringLiteral("C&lose"), QString());
    ActionFileSave = newAction(
        this, "ActionFileSave", QStringLiteral("&Save"), QStringLiteral("Save File to Disk"));
    ActionFileSave->setIcon(programImage(5));
    ActionFileSaveAs = newAction(this, "ActionFileSaveAs", QStringLiteral("Save &as"),
        QStringLiteral("Save File with different extensions"));

    // The editor takes its own keys first; the actions serve the menu.
    for (QAction *action : { EditCopy1, EditCut1, EditDelete1, EditPaste1 })
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(EditCopy1, &QAction::triggered, Memo1, &TMemo::copy);
    connect(EditCut1, &QAction::triggered, Memo1, &TMemo::cut);
    connect(EditDelete1, &QAction::triggered, Memo1, &TMemo::removeSelectedText);
    connect(EditPaste1, &QAction::triggered, Memo1, &TMemo::paste);
    connect(EditSelectAll1, &QAction::triggered, Memo1, &TMemo::selectAll);
    connect(EditSearch1, &QAction::triggered, this, &TTxtWin::EditSearch1Execute);
    // Inside an MDI area the frame must be closed, not just its content. QMdiSubWindow passes the
    // close on to the widget it holds, so closeEvent() still puts its question.
    connect(WindowClose1, &QAction::triggered, this, [this] {
        if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
            window->close();
        else
            close();
    });
    // The result is dropped here because a failed write has already been reported by writeFile().
    connect(ActionFileSave, &QAction::triggered, this, [this] { ActionFileSaveExecute(); });
    connect(ActionFileSaveAs, &QAction::triggered, this, [this] { ActionFileSaveAsExecute(); });

    // Like the platform's edit actions: usable only when there is something to act on.
    for (QAction *action : { EditCopy1, EditCut1, EditDelete1 }) {
        // Nothing is selected at the start; from then on copyAvailable carries the state.
        action->setEnabled(false);
        connect(Memo1, &TMemo::copyAvailable, action, &QAction::setEnabled);
    }
    const auto updatePaste = [this] { EditPaste1->setEnabled(Memo1->canPaste()); };
    // Called once by hand, as dataChanged reports only later changes and the clipboard may already
    // hold text.
    updatePaste();
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, updatePaste);
}

// Without a Main the Open, Printer setup and Exit entries are left out and the rest still works.
// The host's actions are shared with this menu: adding an action to a menu does not transfer its
// ownership.
void TTxtWin::createMenus(MdiHost *Main)
{
    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    if (Main)
        m_fileMenu->addAction(Main->hostAction(MdiHost::HostAction::Open));
    m_fileMenu->addAction(ActionFileSave);
    m_fileMenu->addAction(ActionFileSaveAs);
    if (Main)
        m_fileMenu->addAction(Main->hostAction(MdiHost::HostAction::PrinterSetup));
    m_fileMenu->addAction(WindowClose1);
    m_fileMenu->addSeparator();
    if (Main)
        m_fileMenu->addAction(Main->hostAction(MdiHost::HostAction::Exit));

    m_editMenu = new QMenu(QStringLiteral("&Edit"), this);
    m_editMenu->addActions({ EditCut1, EditCopy1, EditPaste1, EditDelete1 });
    m_editMenu->addSeparator();
    m_editMenu->addActions({ EditSearch1, EditSelectAll1 });
}

// Hands out bare pointers; the menus stay children of this window and are valid only as long as it
// lives.
QList<TMenuGroup> TTxtWin::mergedMenus() const
{
    return { { 0, m_fileMenu }, { 3, m_editMenu } };
}

// Each activation points the Save button at this window's own action, so that it saves the text in
// front. form must not be null.
void TTxtWin::childActivated(MdiHost *form)
{
    form->BindChildButton(MdiHost::ChildButton::Save, ActionFileSave);
    Memo1->setFocus();
}

void TTxtWin::childDeactivated(MdiHost *)
{
    // The main window unbinds its buttons from every child that goes.
}

// The name, the caption and the emptied editor are set before anything can fail, so they stand
// after a false return too. error must not be null: each failure writes through it.
bool TTxtWin::LoadFile(const QString &Name, QString *error)
{
    FileName = Name;
    setWindowTitle(withoutFolder(Name));
    Memo1->setPlainText(QString());

    QString reason;
    // The path is opened once; the size check and the read then both go through this descriptor,
    // even if the name comes to lead elsewhere meanwhile.
    const int fd = openRegularFileForReading(Name, &reason);
    if (fd < 0) {
        *error = cannotOpenMessage(Name, reason);
        return false;
    }
    QFile file;
    // Once this open succeeds QFile owns the descriptor and closes it on each later return; only
    // the failure branch has to close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = cannotOpenMessage(Name, file.errorString());
        return false;
    }
    // Checked before the read, so that no memory is taken for a refused file. Exactly 67108864
    // bytes still pass; one byte more does not.
    if (file.size() > MaxFileSize) {
        *error = cannotOpenMessage(Name,
            QStringLiteral("It is larger than %1 MB, too large for a text window.")
                .arg(MaxFileSize / (1024 * 1024)));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when it fails midway, so only the error state tells a
    // cut-off read from a short or empty file.
    if (file.error() != QFileDevice::NoError) {
        *error = cannotOpenMessage(Name, file.errorString());
        return false;
    }

    // Text that is valid UTF-8 is read as such; anything else is the 8-bit text of the
    // instrument's world. Either way every byte comes back on a save, a zero byte included.
    m_utf8 = Memo1->load(bytes);
    // An earlier answer to the close question was about the text just replaced.
    m_closeAgreed = false;
    return true;
}

QStringList TTxtWin::Lines() const
{
    const TMemoText &text = Memo1->text();
    QStringList lines;
    // An empty text gives an empty list, not a list with one empty line.
    if (text.isEmpty())
        return lines;
    lines.reserve(text.lineCount());
    for (qsizetype i = 0; i < text.lineCount(); ++i)
        lines.append(text.line(i).toString());
    return lines;
}

bool TTxtWin::Modified() const
{
    return Memo1->isModified();
}

QString TTxtWin::shortName() const
{
    return withoutFolder(FileName);
}

// ---- search ----

void TTxtWin::EditSearch1Execute()
{
    // Each call starts the search again from the first line, even when the dialog is already open.
    FindLine = 0;
    const QString selected = Memo1->selectedText();
    // Without a selection the dialog keeps its previous find text, so the same search can be
    // repeated.
    if (!selected.isEmpty())
        FindDialog1->SetFindText(selected);
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

void TTxtWin::FindNext()
{
    const TMemoText &lines = Memo1->text();
    const QString text = FindDialog1->FindText();
    const qsizetype found = lines.findLine(FindLine, text, FindDialog1->MatchCase());
    if (found < 0) {
        // Moves the start past the last line, so the next Find Next does not wrap to the top: with
        // 10 lines and a start of 3 it becomes 10, then 11. EditSearch1Execute() sets it back to
        // 0.
        FindLine = std::max(FindLine + 1, lines.isEmpty() ? 0 : int(lines.lineCount()));
        // Closing only hides the dialog; its text and case choice are there when it is shown
        // again.
        FindDialog1->close();
        messages::information(
            this, QStringLiteral("Information"), QStringLiteral("Text:  %1\nnot found!").arg(text));
        return;
    }
    FindLine = int(found) + 1;
    // Selects the whole line found, not just the matching part.
    Memo1->setSelection(lines.lineStart(found), lines.lineEnd(found));
    Memo1->setFocus();
    Memo1->viewport()->update();
    if (m_mainWindow)
        m_mainWindow->raise();
}

// ---- saving ----

QString TTxtWin::BackupName(const QString &name)
{
    // "log.txt" becomes "log.BAK" and "readme" becomes "readme.BAK". "log.BAK" gives itself, a
    // case in which writeFile() makes no backup.
    return name.left(name.size() - fileExtension(name).size()) + QStringLiteral(".BAK");
}

bool TTxtWin::writeFile(const QString &target, const QString &backup)
{
    // Typed characters the 8-bit text has no byte for: rather UTF-8 than '?'.
    const QByteArray bytes = Memo1->text().encode(&m_utf8);

    // QFileInfo keeps its first answer, so the later exists() checks still speak of the target as
    // it was before the writing began.
    const QFileInfo info(target);
    // A folder or a device is refused; a target that does not exist yet passes and is created.
    if (info.exists() && !info.isFile()) {
        messages::error(this, QStringLiteral("Error"),
            QStringLiteral("Cannot create file %1\nIt is not a regular file.").arg(target));
        return false;
    }
    // Written beside the file first: a full disk or a failed write leaves the file as it was.
    QSaveFile out(target);
    // With the fallback, a folder that allows no temporary file would have the target itself
    // overwritten in place, and a failure midway would damage it.
    out.setDirectWriteFallback(false);
    // A short write counts as a failure as well. An empty text writes 0 of 0 bytes and is saved as
    // an empty file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        messages::error(this, QStringLiteral("Error"),
            QStringLiteral("Cannot create file %1\n%2").arg(target, out.errorString()));
        out.cancelWriting();
        return false;
    }
    // The saved file stays readable to whom the old one was: its group too.
    if (info.exists())
        TakeReplacedFileMode(out.handle(), target);
    bool backedUp = false;
    // Save as passes no backup name, and a new file has nothing to keep. When both names are
    // equal, the removal below would delete the very file being saved.
    if (!backup.isEmpty() && backup != target && info.exists()) {
        // QFile::rename() does not overwrite, so an older backup has to go first.
        QFile::remove(backup);
        // Without a backup the file is simply replaced.
        backedUp = QFile::rename(target, backup);
    }
    // Only here does the new text take the target's name. If that fails, a file moved to the
    // backup name is moved back; without a backup the target was not touched.
    if (!out.commit()) {
        const QString why = out.errorString();
        if (backedUp)
            QFile::rename(backup, target);
        messages::error(this, QStringLiteral("Error"),
            QStringLiteral("Cannot write file %1\n%2").arg(target, why));
        return false;
    }
    return true;
}

bool TTxtWin::ActionFileSaveExecute()
{
    // Through a link the file it leads to is saved, and its backup lies beside that file.
    QString target = FileName;
    const QFileInfo info(FileName);
    // Renaming the link's own path would move the link, not the file. canonicalFilePath() follows
    // a whole chain of links but is empty when the end is missing, so a dangling link uses its
    // direct target, which is then created. FileName itself keeps the link's path.
    if (info.isSymLink())
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    if (!writeFile(target, BackupName(target)))
        return false;
    // Cleared only after a successful write, as the close question depends on it.
    Memo1->setModified(false);
    return true;
}

bool TTxtWin::ActionFileSaveAsExecute()
{
    const QFileInfo current(FileName);
    SaveDialog1->setDirectory(current.absolutePath());
    SaveDialog1->selectFile(current.fileName());
    if (SaveDialog1->exec() != QDialog::Accepted)
        return false;
    // value(0) yields an empty string for an empty list, which the next check treats like a
    // cancel.
    const QString chosen = SaveDialog1->selectedFiles().value(0);
    if (chosen.isEmpty())
        return false;
    if (QFileInfo::exists(chosen)) {
        if (!messages::askYesNo(this, MessageKind::Question, QStringLiteral("Confirm"),
                QStringLiteral("Overwrite file:\n%1 ?").arg(withoutFolder(chosen))))
            return false;
    }
    // The empty backup name means that an overwritten file is not kept; the question above was its
    // only protection.
    if (!writeFile(chosen, QString()))
        return false;
    // Changed only after the write succeeded; from here on Save goes to the new file, and a failed
    // attempt leaves the window with its old one.
    FileName = chosen;
    setWindowTitle(withoutFolder(chosen));
    Memo1->setModified(false);
    return true;
}

// ---- closing ----

bool TTxtWin::FormCloseQuery()
{
    if (!Modified())
        return true;
    // Nobody can answer (the program was told to end): the file on disk stays as it is.
    if (unattendedEnd())
        return true;
    switch (messages::askYesNoCancel(
        this, QStringLiteral("Confirm"), QStringLiteral("Save changes to %1?").arg(shortName()))) {
    case MessageAnswer::Yes:
        // Only a text that reached the disk lets the window go.
        return ActionFileSaveExecute();
    case MessageAnswer::No:
        return true;
    // Cancel, or any answer but Yes and No, keeps the window open.
    default:
        return false;
    }
}

// Only agreement is remembered: a caller may ask first and closeEvent() ask again without a second
// question, while a refused close or a failed save asks anew next time.
bool TTxtWin::canClose()
{
    if (!m_closeAgreed)
        m_closeAgreed = FormCloseQuery();
    return m_closeAgreed;
}

void TTxtWin::closeEvent(QCloseEvent *event)
{
    if (!canClose()) {
        event->ignore();
        return;
    }
    // The find dialog is a window of its own and would otherwise stay on the screen after the text
    // window has closed.
    FindDialog1->close();
    event->accept();
}
