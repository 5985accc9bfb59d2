// KestrovaII: program entry.
//
//   KestrovaII [/mkdate] [files...]   starts the program and opens the files
//   KestrovaII --dde-open FILE        hands FILE to the running program, or starts one for it
#include "AboutBox.h"
#include "AliasNameDlg.h"
#include "BusModule.h"
#include "DdeServer.h"
#include "DlgDirList.h"
#include "DlgInfo.h"
#include "Dlgkpar.h"
#include "Dlgksel.h"
#include "EditDlObj.h"
#include "FilePrint.h"
#include "InfoDlg.h"
#include "MainForm.h"
#include "ModBus.h"
#include "OptionsDlg.h"
#include "ProgramImages.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Settings.h"
#include "StartScreen.h"
#include "Vt52EditList.h"
#include "stdZelDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QString Topic = QStringLiteral("System");

// The request the desktop's open command sends for a file.
QString openMacro(const QString &file)
{
    return QStringLiteral("[Open(\"") + QFileInfo(file).absoluteFilePath() + QStringLiteral("\")]");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KestrovaII"));
    initProgramResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    std::optional<QString> ddeOpen;
    if (const qsizetype at = arguments.indexOf(QLatin1String("--dde-open")); at >= 0) {
        if (at + 1 >= arguments.size()) {
            std::fputs("usage: KestrovaII --dde-open FILE\n", stderr);
            return 2;
        }
        ddeOpen = openMacro(arguments.at(at + 1));
        arguments.remove(at, 2);
        if (DdeServer::sendMacro(DdeServer::ownServiceName(), Topic, *ddeOpen, 10000))
            return 0;
    }

    // The splash comes first: it reads the version block everything else is named after.
    auto *splash = new TStartScreen;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    MainForm = new TMainForm;
    setProgramHost(MainForm);
    MainForm->setCommandLine(arguments);
    if (ddeOpen) {
        // Another program may have started between our attempt and now; it gets the file.
        if (!MainForm->macroServiceListening()
            && DdeServer::sendMacro(DdeServer::ownServiceName(), Topic, *ddeOpen, 10000)) {
            delete MainForm;
            return 0;
        }
        MainForm->setPendingMacro({ *ddeOpen });
    }

    // The options dialog loads the remaining settings, after the main window has read its
    // placement.
    OptionsDlg = new TOptionsDlg;
    setProgramSettings(OptionsDlg);
    AboutBox = new TAboutBox;
    DlgInfo = new TDlgInfo;
    SessionSelDlg = new TSessionSelDlg;
    ScaleDlg = new TScaleDlg;
    AliasNameDlg = new TAliasNameDlg;
    DlgDirList = new TDlgDirList;
    LineSelectDlg = new TLineSelectDlg;
    LinePropertiesDlg = new TLinePropertiesDlg;
    InfoDlg = new TInfoDlg;
    stdZelDlg = new TstdZelDlg;
    CreateBusModule(nullptr);
    Vt52EditListDlg = new TVt52EditListDlg;
    EditDlObjForm = new TEditDlObjForm;

    MainForm->show();
    const int result = QApplication::exec();

    // The dialogs go in the reverse order of their creation.
    const auto release = [](auto *&dialog) {
        delete dialog;
        dialog = nullptr;
    };
    release(EditDlObjForm);
    release(Vt52EditListDlg);
    release(stdZelDlg);
    release(InfoDlg);
    release(LinePropertiesDlg);
    release(LineSelectDlg);
    release(DlgDirList);
    release(AliasNameDlg);
    release(ScaleDlg);
    release(SessionSelDlg);
    release(DlgInfo);
    delete AboutBox;
    AboutBox = nullptr;
    // The data windows save the settings as they go, so the dialog outlives them.
    setProgramHost(nullptr);
    delete MainForm;
    setProgramSettings(nullptr);
    delete OptionsDlg;
    OptionsDlg = nullptr;
    // The device window closes the bus port as it goes.
    delete MBModul;
    // A cancelled print whose page still goes out is not waited for: its file is gone, and the
    // program ends here, before anything that page still uses is torn down.
    if (EndPrintsAtExit()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
