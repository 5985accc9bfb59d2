#include "FileTypeReg.h"

#include "DesktopFileTypes.h"
#include "MainForm.h"
#include "Messages.h"
#include "Settings.h"
#include "stdZelDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

QString g_executable;

desktop::FileType fileType(int index)
{
    const TDataFileType &type = DataFileTypes[size_t(index)];
    const QString extension = QLatin1String(type.Extension);
    return { extension, QStringLiteral("ZEL%1file").arg(extension),
        QStringLiteral("Zel %1 Data Fiile").arg(QLatin1String(type.Word)) };
}

} // namespace

void setRegisteredExecutable(const QString &Path)
{
    g_executable = Path;
}

QString registeredExecutable()
{
    return g_executable.isEmpty() ? QCoreApplication::applicationFilePath() : g_executable;
}

bool IsFileTypeRegistered(const QString &Ext)
{
    const QString command = desktop::defaultOpenCommand(desktop::mimeTypeOfExtension(Ext));
    const QString executable = registeredExecutable();
    return !command.isEmpty() && !executable.isEmpty()
        && command.toUpper().contains(executable.toUpper());
}

QStringList RegisterFileType(int Index)
{
    if (Index < 0 || Index >= int(DataFileTypes.size()))
        return {};
    return desktop::registerFileType(fileType(Index), registeredExecutable());
}

void CheckFileTypeRegistration()
{
    const bool allRegistered
        = std::all_of(DataFileTypes.begin(), DataFileTypes.end(), [](const TDataFileType &type) {
              return IsFileTypeRegistered(QLatin1String(type.Extension));
          });
    if (allRegistered || !stdZelDlg)
        return;
    // The question belongs to the main window: kept above it, and the window that takes the
    // keys, since the main window ignores them while the question is open. It stands in the
    // middle of the screen.
    if (MainForm && stdZelDlg->parentWidget() != MainForm)
        stdZelDlg->setParent(MainForm, stdZelDlg->windowFlags());
    stdZelDlg->centreOnScreen();
    QTimer::singleShot(0, stdZelDlg, [] {
        stdZelDlg->raise();
        stdZelDlg->activateWindow();
    });
    if (stdZelDlg->exec() != QDialog::Accepted || NoReg)
        return;
    QStringList failures;
    for (int i = 0; i < int(DataFileTypes.size()); ++i)
        failures += RegisterFileType(i);
    failures += desktop::updateDatabases();
    // The three types share files (mimeapps.list, the folders): each reason is told once.
    failures.removeDuplicates();
    if (!failures.isEmpty()) {
        // Said once here, and asked again at the next start, since the check still fails.
        messages::warning(MainForm, QGuiApplication::applicationDisplayName(),
            QStringLiteral("The data files could not be registered:\n") + failures.join(u'\n'));
    }
}
