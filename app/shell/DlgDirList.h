// KestrovaII: the folder picker of the options dialog. A drive (mounted volume) box above the
// list of folders: the list shows the way from the volume's root down to the current folder,
// then the folders inside it; activating one moves there.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TDlgDirList : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgDirList(QWidget *parent = nullptr);

    // Moves the list to `Dir`, or to its nearest folder that exists.
    void SetDirectory(const QString &Dir);
    QString GetDirectory() const { return m_directory; }
    // The caption becomes "Select <Name> Directory".
    void SetTitle(const QString &Name);

private:
    void fillDrives();
    void driveChosen(int Index);
    void itemActivated(QListWidgetItem *Item);

    QComboBox *DriveComboBox1 = nullptr;
    QListWidget *DirectoryListBox1 = nullptr;
    QLabel *PathLabel = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QString m_directory;
};

extern TDlgDirList *DlgDirList;
