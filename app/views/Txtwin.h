// KestrovaII: the text window, a plain editor for every opened file that is not a data file.
#pragma once

#include "MdiChild.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QCheckBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class TMemo;

// The find dialog of the text window: a find text, match case, and Find Next; modeless. The
// search always runs downwards and never by whole words, so neither choice is offered.
class TFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFindDialog(QWidget *parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString &text);
    bool MatchCase() const;

signals:
    // Find Next was pressed.
    void find();

private:
    // The widgets are the dialog's own; each has an object name, by which the tests find it.
    QLineEdit *FindEdit = nullptr;
    QCheckBox *MatchCaseBox = nullptr;
    QCheckBox *WholeWordBox = nullptr;
    QPushButton *FindNextButton = nullptr;
};

class TTxtWin : public QWidget, public MdiChild
{
    Q_OBJECT
public:
    // Texts larger than this are refused rather than loaded into the editor.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // Main: the window whose Open, Printer setup and Exit actions the File menu carries and
    // whose Save button the window binds.
    explicit TTxtWin(MdiHost *Main, QWidget *parent = nullptr);
    ~TTxtWin() override;

    // Reads the file into the editor; the caption becomes its name. False, with the reason
    // in *error (the full name and why), when it cannot be read; the editor is then empty.
    bool LoadFile(const QString &Name, QString *error);

    QString FileName;
    int FindLine = 0;

    // The editor's lines as they are written: one per line, without line breaks.
    QStringList Lines() const;
    // Whether the text has changed since it was loaded or saved.
    bool Modified() const;

    // The backup name of a file: its extension replaced by ".BAK", added when it has none.
    static QString BackupName(const QString &name);

    void EditSearch1Execute();
    void FindNext();
    // True when the text is on disk: saved, or the user was told why not.
    bool ActionFileSaveExecute();
    bool ActionFileSaveAsExecute();

    // MdiChild
    QList<TMenuGroup> mergedMenus() const override;
    void childActivated(MdiHost *form) override;
    void childDeactivated(MdiHost *form) override;
    bool canClose() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    // Main's Open, Printer setup and Exit go into the File menu.
    void createMenus(MdiHost *Main);
    bool FormCloseQuery();
    // Writes the text to Target through a temporary file; with backup, the previous file
    // becomes Backup just before the new one takes its place. False after telling the user.
    bool writeFile(const QString &target, const QString &backup);
    QString shortName() const;

    // The widgets are the window's own: the main window knows it as a child window, and each
    // part a user works has an object name, by which the tests find it.
    TMemo *Memo1 = nullptr;
    TFindDialog *FindDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;

    QAction *EditCopy1 = nullptr;
    QAction *EditCut1 = nullptr;
    QAction *EditDelete1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *EditSelectAll1 = nullptr;
    QAction *EditSearch1 = nullptr;
    QAction *WindowClose1 = nullptr;
    QAction *ActionFileSave = nullptr;
    QAction *ActionFileSaveAs = nullptr;

    QPointer<QWidget> m_mainWindow;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    // How the file's bytes became text; a save writes them back the same way.
    bool m_utf8 = true;
    // The user agreed to close (answered the close question) and is not asked again.
    bool m_closeAgreed = false;
};
