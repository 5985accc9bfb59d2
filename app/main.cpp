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
#include "Messages.h"
#include "ModBus.h"
#include "OptionsDlg.h"
#include "ProgramImages.h"
#include "QuitSignals.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Settings.h"
#include "StartScreen.h"
#include "Vt52EditList.h"
#include "stdZelDlg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

const QString Topic = QStringLiteral("System");

// The request the desktop's open command sends for a file.
QString openMacro(const QString &file)
{
    return DdeServer::openFileMacro(QFileInfo(file).absoluteFilePath());
}

struct DdeOpenSwitch
{
    bool given = false;
    std::optional<QString> file;
};

// Takes "--dde-open FILE" out of the command line before Qt reads its own options from it, so
// that a file named like one of them ("-reverse", "-style=x.gdf") stays a file name.
DdeOpenSwitch takeDdeOpenSwitch(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dde-open") != 0)
            continue;
        DdeOpenSwitch found;
        found.given = true;
        int taken = 1;
        if (i + 1 < argc) {
            found.file = QFile::decodeName(argv[i + 1]);
            taken = 2;
        }
        // The rest moves up, with the null pointer that ends the list.
        std::copy(argv + i + taken, argv + argc + 1, argv + i);
        argc -= taken;
        return found;
    }
    return {};
}

// The program's event loop runs.
bool g_inLoop = false;
// A signal has asked for the end.
bool g_endAsked = false;

// The end a signal asks for: while the program's loop runs, the end Exit takes. Before it (a
// question of the start-up) and after it (a box of the end itself), what waits goes, and a
// start still under way ends as soon as its loop runs.
void endBySignal()
{
    g_endAsked = true;
    if (g_inLoop && MainForm) {
        MainForm->endUnattended();
        return;
    }
    setUnattendedEnd(true);
    QApplication::closeAllWindows();
}

} // namespace

int main(int argc, char *argv[])
{
    const DdeOpenSwitch ddeOpenSwitch = takeDdeOpenSwitch(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KestrovaII"));
    initProgramResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    std::optional<QString> ddeOpen;
    if (ddeOpenSwitch.given) {
        if (!ddeOpenSwitch.file) {
            std::fputs("usage: KestrovaII --dde-open FILE\n", stderr);
            return 2;
        }
        ddeOpen = openMacro(*ddeOpenSwitch.file);
        if (DdeServer::sendMacro(DdeServer::ownServiceName(), Topic, *ddeOpen, 10000))
            return 0;
    }

    // A shutdown, a logout without a session manager or a kill ends the program as Exit does,
    // from here to the end: a second signal while the program ends ends it at once.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, qApp, [] { endBySignal(); });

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
    if (g_endAsked)
        QTimer::singleShot(0, MainForm, &TMainForm::endUnattended);
    g_inLoop = true;
    const int result = QApplication::exec();
    g_inLoop = false;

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
