/*
 * Lets the user pick a folder by moving through mounted volumes and their folders. Both ways of
 * moving, choosing a drive and activating a list row, end in SetDirectory, which alone sets
 * m_directory and rebuilds the path label, drive box and list from it. The drive box doubles as
 * the store of known roots, so it has to be filled before the first SetDirectory.
 */
#include "DlgDirList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

TDlgDirList *DlgDirList = nullptr;

namespace {

// Holds a row's full path; the row's text is an indented name and cannot serve as one.
constexpr int PathRole = Qt::UserRole;

// The volume a folder lies on: the mounted root that is the longest prefix of its path.
QString volumeOf(const QString &path, const QStringList &roots)
{
    QString best = QStringLiteral("/");
    for (const QString &root : roots) {
        // The closing slash keeps the match to whole folder names: root "/mnt/data" takes
        // "/mnt/data/x" but not "/mnt/data2/x", which falls back to "/".
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if ((path == root || path.startsWith(prefix)) && root.size() > best.size())
            best = root;
    }
    return best;
}

} // namespace

TDlgDirList::TDlgDirList(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgDirList"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setFixedSize(295, 272);

    auto *driveLabel = new QLabel(QStringLiteral("&Drive:"), this);
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setToolTip(QStringLiteral("The Drive"));
    driveLabel->setBuddy(DriveComboBox1);
    auto *listLabel = new QLabel(QStringLiteral("Directory:"), this);
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setToolTip(QStringLiteral("Directory"));
    listLabel->setBuddy(DirectoryListBox1);
    PathLabel = new QLabel(this);
    PathLabel->setTextFormat(Qt::PlainText);
    PathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Neither button touches m_directory: after Cancel, GetDirectory still gives the last folder
    // visited, so the dialog's result has to be checked first.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(driveLabel);
    column->addWidget(DriveComboBox1);
    column->addWidget(listLabel);
    column->addWidget(DirectoryListBox1, 1);
    column->addWidget(PathLabel);
    column->addWidget(buttons);

    fillDrives();
    // The activated signal comes from user choices only, so setCurrentText in SetDirectory does
    // not call back into driveChosen.
    connect(DriveComboBox1, &QComboBox::activated, this, &TDlgDirList::driveChosen);
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TDlgDirList::itemActivated);
    SetDirectory(QDir::homePath());
}

void TDlgDirList::fillDrives()
{
    QStringList roots;
    // Read once, at construction; folders of a volume mounted later are shown under the longest
    // root already listed.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    // volumeOf falls back to "/", so the box needs an entry for it to select.
    if (!roots.contains(QStringLiteral("/")))
        roots.prepend(QStringLiteral("/"));
    std::sort(roots.begin(), roots.end());
    DriveComboBox1->clear();
    DriveComboBox1->addItems(roots);
}

void TDlgDirList::SetDirectory(const QString &Dir)
{
    // Walk up to the nearest folder that exists, so the list never shows nothing.
    QString path
        = QDir::cleanPath(QFileInfo(Dir.isEmpty() ? QDir::homePath() : Dir).absoluteFilePath());
    // The root test ends the walk, since the parent of "/" is "/" again.
    while (!QFileInfo(path).isDir() && path != QStringLiteral("/"))
        path = QFileInfo(path).absolutePath();
    m_directory = path;
    PathLabel->setText(path);

    QStringList roots;
    for (int i = 0; i < DriveComboBox1->count(); ++i)
        roots.append(DriveComboBox1->itemText(i));
    const QString volume = volumeOf(path, roots);
    DriveComboBox1->setCurrentText(volume);

    DirectoryListBox1->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The way down from the volume's root, then the folders inside the current one.
    QStringList chain;
    // For "/mnt/data/a/b" on volume "/mnt/data" the chain is "/mnt/data", "/mnt/data/a",
    // "/mnt/data/a/b", indented by 0, 2 and 4 spaces; the subfolders then follow at 6.
    for (QString p = path;; p = QFileInfo(p).absolutePath()) {
        chain.prepend(p);
        if (p == volume || p == QStringLiteral("/"))
            break;
    }
    int depth = 0;
    for (const QString &p : std::as_const(chain)) {
        const QString name = p == volume ? p : QFileInfo(p).fileName();
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, u' ') + name);
        item->setData(PathRole, p);
        DirectoryListBox1->addItem(item);
        ++depth;
    }
    // Done before the subfolders are added, while the last row is still the current folder.
    DirectoryListBox1->setCurrentRow(DirectoryListBox1->count() - 1);
    const QStringList children
        = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &child : children) {
        auto *item = new QListWidgetItem(closedIcon, QString(depth * 2, u' ') + child);
        item->setData(PathRole, QDir(path).filePath(child));
        DirectoryListBox1->addItem(item);
    }
}

void TDlgDirList::SetTitle(const QString &Name)
{
    setWindowTitle(QStringLiteral("Select %1 Directory").arg(Name));
}

void TDlgDirList::driveChosen(int Index)
{
    SetDirectory(DriveComboBox1->itemText(Index));
}

void TDlgDirList::itemActivated(QListWidgetItem *Item)
{
    // toString yields a separate string, which outlives the item that SetDirectory deletes when it
    // clears the list.
    if (Item)
        SetDirectory(Item->data(PathRole).toString());
}
