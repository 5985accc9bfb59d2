#include "Settings.h"

#include "FileVer.h"
#include "Registry.h"
#include "ShellFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

// ---- the settings and their defaults ----

uint8_t SizeMode;
uint8_t FileOpenMode;
bool NoReg;
QString AliasMask;
QString DataDir;
QString OnlDir;
uint8_t ExtDatDir;
uint8_t ExtDatName;
int SizeWidth;
int SizeHeight;
int PosX;
int PosY;

const std::array<const char *, kTextStyleCount> TextStyleCodes
    = { "N", "F", "A1", "A2", "A3", "D", "H", "S" };
const std::array<const char *, kTextStyleCount> TextStyleNames
    = { "Normel", "Fault", "Alarm 1", "Alarm 2", "Alarm 3", "Deleted", "Head", "Scaled Head" };
const TTextStyles DefaultTextStyles = { {
    { 0, 0 }, // Normel: black
    { 11, 1 }, // Fault: yellow, bold
    { 9, 1 }, // Alarm 1: red, bold
    { 9, 1 }, // Alarm 2
    { 9, 1 }, // Alarm 3
    { 7, 8 }, // Deleted: silver, strikeout
    { 0, 1 }, // Head: black, bold
    { 0, 2 }, // Scaled Head: black, italic
} };
TTextStyles TextStyles;
int TabGridHeight;
bool VertLine;
bool HorzLine;
QString TabChrName;
int TabChrSize;
int RowHeight;
bool PlaceFixed;
bool PlaceHead;
bool Date;

int BackColor;
bool Frame;
int SymSize;
int SymDelta;
int YTeil;
int XTeil;
QString GraChrName;
int GraChrSize;
bool Grid;
int GridLineWidth;
uint8_t GridStyle;

int GraphOrientation;
int TableOrientation;

QString Vt52ComName;
uint8_t Vt52ComSpeed;
QString Nv620ComName;
bool Nv620Select;
int Nv620ID;
QString Vt73ComName;
uint8_t Vt73ComSpeed;

const std::array<QColor, 16> Palette16 = {
    QColor(0, 0, 0),
    QColor(128, 0, 0),
    QColor(0, 128, 0),
    QColor(128, 128, 0),
    QColor(0, 0, 128),
    QColor(128, 0, 128),
    QColor(0, 128, 128),
    QColor(192, 192, 192),
    QColor(128, 128, 128),
    QColor(255, 0, 0),
    QColor(0, 255, 0),
    QColor(255, 255, 0),
    QColor(0, 0, 255),
    QColor(255, 0, 255),
    QColor(0, 255, 255),
    QColor(255, 255, 255),
};

void resetSettingsToDefaults()
{
    SizeMode = 0;
    FileOpenMode = 2;
    NoReg = false;
    AliasMask = QStringLiteral(">aaaaaaaaaaaaaaa");
    DataDir.clear(); // computed by the load
    OnlDir.clear();
    ExtDatDir = 0;
    ExtDatName = 0;
    SizeWidth = 0;
    SizeHeight = 0;
    PosX = 0;
    PosY = 0;

    TextStyles = DefaultTextStyles;
    TabGridHeight = 0;
    VertLine = true;
    HorzLine = false;
    TabChrName = QStringLiteral("Courier New");
    TabChrSize = 10;
    RowHeight = 3;
    PlaceFixed = true;
    PlaceHead = true;
    Date = true;

    BackColor = 15;
    Frame = true;
    SymSize = 20;
    SymDelta = 2;
    YTeil = 5;
    XTeil = 6;
    GraChrName = QStringLiteral("Courier New");
    GraChrSize = 20;
    Grid = true;
    GridLineWidth = 3;
    GridStyle = 2;

    GraphOrientation = 1;
    TableOrientation = 0;

    Vt52ComName = QStringLiteral("COM2");
    Vt52ComSpeed = 9;
    Nv620ComName = QStringLiteral("COM4");
    Nv620Select = false;
    Nv620ID = 1;
    Vt73ComName = QStringLiteral("COM2");
    Vt73ComSpeed = 6;
}

namespace {

// The defaults hold from program start, before any code of ours runs.
const struct DefaultsAtStart
{
    DefaultsAtStart() { resetSettingsToDefaults(); }
} defaultsAtStart;

QString styleValueName(int index, const char *what)
{
    return QStringLiteral("Chr") + QLatin1String(TextStyleCodes[size_t(index)])
        + QLatin1String(what);
}

// Values are read only when present; a missing one leaves the setting as it is.
void readInt(const TRegistry &reg, const QString &name, int &value)
{
    if (reg.ValueExists(name))
        value = reg.ReadInteger(name);
}

void readByte(const TRegistry &reg, const QString &name, uint8_t &value)
{
    if (reg.ValueExists(name))
        value = uint8_t(reg.ReadInteger(name) & 0xFF);
}

void readBool(const TRegistry &reg, const QString &name, bool &value)
{
    if (reg.ValueExists(name))
        value = reg.ReadBool(name);
}

void readString(const TRegistry &reg, const QString &name, QString &value)
{
    if (reg.ValueExists(name))
        value = reg.ReadString(name);
}

// Port names were once stored as port numbers: 0 is COM1.
void readPortName(const TRegistry &reg, const QString &name, QString &value)
{
    if (!reg.ValueExists(name))
        return;
    if (reg.GetDataType(name) == TRegDataType::rdInteger)
        value = QStringLiteral("COM") + QString::number(qint64(reg.ReadInteger(name)) + 1);
    else
        value = reg.ReadString(name);
}

QString boxText(const QString &text)
{
    return QString(text).replace(u'\r', u'\n');
}

} // namespace

// ---- the store ----

TSettingsStore::TSettingsStore()
{
    ItemBuf = TextStyles;
}

TSettingsStore::~TSettingsStore() = default;

void TSettingsStore::groupLoaded(TSettingsGroup)
{
}

void TSettingsStore::takeGroup(TSettingsGroup)
{
}

bool TSettingsStore::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), boxText(text),
        QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TSettingsStore::reportError(const QString &text)
{
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), boxText(text));
}

void TSettingsStore::LoadSettings()
{
    RegKey = ::FileVer ? ::FileVer->GetRegistryKey() : QString();
    // A file that cannot be read reads as no settings at all, which must not pass unnoticed:
    // the user would find the defaults, and every change lost at exit.
    for (const TRegRoot root : { TRegRoot::CurrentUser, TRegRoot::LocalMachine }) {
        for (const QString &fileName : TRegistry::rootFileNames(root)) {
            if (const QString reason = TRegistry::readProblem(fileName); !reason.isEmpty()) {
                m_loadProblems.append({ fileName, reason });
                m_toldAtStart.insert(fileName);
            }
        }
    }
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        ReadTableSettings(reg);
        ReadGraphSettings(reg);
        ReadProgramSettings(reg);
        ReadPrintSettings(reg);
        reg.setRootKey(TRegRoot::LocalMachine);
        ReadPortSettings(reg);
    } catch (const ERegistryException &e) {
        if (e.damagedFile())
            m_toldAtStart.insert(e.fileName());
        // The folders are needed by every dialog that follows; give them their computed
        // defaults if the load stopped before they were settled.
        settleFolders();
        reportError(e.message());
        return;
    }
    if (!DataDir.isEmpty())
        CheckDirectory(DataDir);
    if (!OnlDir.isEmpty())
        CheckDirectory(OnlDir);
}

void TSettingsStore::settleFolders()
{
    if (DataDir.isEmpty())
        DataDir = GetDefaultDataDir();
    if (OnlDir.isEmpty())
        OnlDir = DataDir + QStringLiteral("/online");
}

void TSettingsStore::ReadTableSettings(TRegistry &reg)
{
    if (!RegKey.isEmpty() && reg.OpenKeyReadOnly(RegKey + QStringLiteral("\\Table"))) {
        for (int i = 0; i < kTextStyleCount; ++i) {
            readInt(reg, styleValueName(i, "Color"), TextStyles[size_t(i)].Color);
            readInt(reg, styleValueName(i, "Attr"), TextStyles[size_t(i)].Attr);
        }
        readInt(reg, QStringLiteral("TabGridHeight"), TabGridHeight);
        readBool(reg, QStringLiteral("VertLine"), VertLine);
        readBool(reg, QStringLiteral("HorzLine"), HorzLine);
        readString(reg, QStringLiteral("ChrName"), TabChrName);
        readInt(reg, QStringLiteral("ChrSize"), TabChrSize);
        readInt(reg, QStringLiteral("RowHeight"), RowHeight);
        readBool(reg, QStringLiteral("PlaceFixed"), PlaceFixed);
        readBool(reg, QStringLiteral("PlaceHead"), PlaceHead);
        readBool(reg, QStringLiteral("Date"), Date);
        reg.CloseKey();
    }
    ItemBuf = TextStyles;
    groupLoaded(sgTable);
    TableChanged = false;
}

void TSettingsStore::ReadGraphSettings(TRegistry &reg)
{
    if (!RegKey.isEmpty() && reg.OpenKeyReadOnly(RegKey + QStringLiteral("\\Graph"))) {
        readInt(reg, QStringLiteral("BackColor"), BackColor);
        readBool(reg, QStringLiteral("Frame"), Frame);
        readInt(reg, QStringLiteral("SymSize"), SymSize);
        readInt(reg, QStringLiteral("SymDelta"), SymDelta);
        readInt(reg, QStringLiteral("YTeil"), YTeil);
        readInt(reg, QStringLiteral("XTeil"), XTeil);
        readString(reg, QStringLiteral("ChrName"), GraChrName);
        readInt(reg, QStringLiteral("ChrSize"), GraChrSize);
        readBool(reg, QStringLiteral("Grid"), Grid);
        readInt(reg, QStringLiteral("GridLineWidth"), GridLineWidth);
        readByte(reg, QStringLiteral("GridStyle"), GridStyle);
        reg.CloseKey();
    }
    groupLoaded(sgGraph);
}

void TSettingsStore::ReadProgramSettings(TRegistry &reg)
{
    if (!RegKey.isEmpty() && reg.OpenKeyReadOnly(RegKey)) {
        if (reg.ValueExists(QStringLiteral("SizeMode")))
            SizeMode = uint8_t(reg.ReadInteger(QStringLiteral("SizeMode")) & 3);
        readByte(reg, QStringLiteral("FileOpenMode"), FileOpenMode);
        readString(reg, QStringLiteral("AliasMask"), AliasMask);
        if (reg.ValueExists(QStringLiteral("DataDir")))
            DataDir = reg.ReadString(QStringLiteral("DataDir"));
        else
            DataDir = GetDefaultDataDir();
        if (reg.ValueExists(QStringLiteral("OnlDir")))
            OnlDir = reg.ReadString(QStringLiteral("OnlDir"));
        else
            OnlDir = DataDir + QStringLiteral("/online");
        readByte(reg, QStringLiteral("ExtDatDir"), ExtDatDir);
        readByte(reg, QStringLiteral("ExtDatName"), ExtDatName);
        reg.CloseKey();
    } else {
        DataDir = GetDefaultDataDir();
        OnlDir = DataDir + QStringLiteral("/online");
    }
    groupLoaded(sgProgram);
    ProgramChanged = false;
}

void TSettingsStore::ReadPrintSettings(TRegistry &reg)
{
    if (!RegKey.isEmpty() && reg.OpenKeyReadOnly(RegKey + QStringLiteral("\\Prn"))) {
        readInt(reg, QStringLiteral("GraphOrientation"), GraphOrientation);
        readInt(reg, QStringLiteral("TableOrientation"), TableOrientation);
        reg.CloseKey();
    }
    groupLoaded(sgPrint);
    PrintChanged = false;
}

void TSettingsStore::ReadPortSettings(TRegistry &reg)
{
    if (!RegKey.isEmpty() && reg.OpenKeyReadOnly(RegKey + QStringLiteral("\\Port"))) {
        readPortName(reg, QStringLiteral("Vt73ComName"), Vt73ComName);
        readByte(reg, QStringLiteral("Vt73ComSpeed"), Vt73ComSpeed);
        readPortName(reg, QStringLiteral("Vt52ComName"), Vt52ComName);
        readByte(reg, QStringLiteral("Vt52ComSpeed"), Vt52ComSpeed);
        readPortName(reg, QStringLiteral("Nv620ComName"), Nv620ComName);
        if (reg.ValueExists(QStringLiteral("Nv620Select")))
            Nv620Select = reg.ReadBool(QStringLiteral("Nv620Select"));
        else
            Nv620Select = false;
        if (reg.ValueExists(QStringLiteral("Nv620ID")))
            Nv620ID = reg.ReadInteger(QStringLiteral("Nv620ID"));
        else
            Nv620ID = 1;
        reg.CloseKey();
    }
    groupLoaded(sgPorts);
    PortChanged = false;
}

void TSettingsStore::SaveSettings()
{
    RegKey = ::FileVer ? ::FileVer->GetRegistryKey() : QString();
    // Without a key of our own nothing is written: the groups would otherwise land at the top
    // of the store, beside everything else.
    auto openGroup = [this](TRegistry &reg, const QString &sub) {
        if (RegKey.isEmpty())
            return false;
        if (reg.OpenKey(RegKey + sub, true))
            return true;
        if (reg.rootKey() == TRegRoot::CurrentUser)
            noteSaveProblem(reg.openProblem());
        return false;
    };
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        ChangedMask = 0;

        if (TableChanged) {
            takeGroup(sgTable);
            if (openGroup(reg, QStringLiteral("\\Table"))) {
                for (int i = 0; i < kTextStyleCount; ++i) {
                    reg.WriteInteger(styleValueName(i, "Color"), TextStyles[size_t(i)].Color);
                    reg.WriteInteger(styleValueName(i, "Attr"), TextStyles[size_t(i)].Attr);
                }
                reg.WriteInteger(QStringLiteral("TabGridHeight"), TabGridHeight);
                reg.WriteBool(QStringLiteral("VertLine"), VertLine);
                reg.WriteBool(QStringLiteral("HorzLine"), HorzLine);
                reg.WriteString(QStringLiteral("ChrName"), TabChrName);
                reg.WriteInteger(QStringLiteral("ChrSize"), TabChrSize);
                reg.WriteInteger(QStringLiteral("RowHeight"), RowHeight);
                reg.WriteBool(QStringLiteral("PlaceFixed"), PlaceFixed);
                reg.WriteBool(QStringLiteral("PlaceHead"), PlaceHead);
                reg.WriteBool(QStringLiteral("Date"), Date);
                reg.CloseKey();
            }
            TableChanged = false;
            ChangedMask |= sgTable;
        }
        ChangedMask |= sgTableColumns;

        takeGroup(sgGraph);
        if (openGroup(reg, QStringLiteral("\\Graph"))) {
            reg.WriteInteger(QStringLiteral("BackColor"), BackColor);
            reg.WriteBool(QStringLiteral("Frame"), Frame);
            reg.WriteInteger(QStringLiteral("SymSize"), SymSize);
            reg.WriteInteger(QStringLiteral("SymDelta"), SymDelta);
            reg.WriteInteger(QStringLiteral("YTeil"), YTeil);
            reg.WriteInteger(QStringLiteral("XTeil"), XTeil);
            reg.WriteString(QStringLiteral("ChrName"), GraChrName);
            reg.WriteInteger(QStringLiteral("ChrSize"), GraChrSize);
            reg.WriteBool(QStringLiteral("Grid"), Grid);
            reg.WriteInteger(QStringLiteral("GridLineWidth"), GridLineWidth);
            reg.WriteInteger(QStringLiteral("GridStyle"), GridStyle);
            reg.CloseKey();
        }
        ChangedMask |= sgGraph;

        if (ProgramChanged) {
            takeGroup(sgProgram);
            if (openGroup(reg, QString())) {
                reg.WriteInteger(QStringLiteral("SizeMode"), SizeMode & 3);
                reg.WriteInteger(QStringLiteral("FileOpenMode"), FileOpenMode);
                reg.WriteBool(QStringLiteral("NoReg"), NoReg);
                reg.WriteString(QStringLiteral("AliasMask"), AliasMask);
                reg.WriteString(QStringLiteral("OnlDir"), OnlDir);
                reg.WriteString(QStringLiteral("DataDir"), DataDir);
                reg.WriteInteger(QStringLiteral("ExtDatDir"), ExtDatDir);
                reg.WriteInteger(QStringLiteral("ExtDatName"), ExtDatName);
                reg.CloseKey();
            }
            ProgramChanged = false;
            ChangedMask |= sgProgram;
        }
        ChangedMask |= sgDirectories;

        if (PrintChanged) {
            takeGroup(sgPrint);
            if (openGroup(reg, QStringLiteral("\\Prn"))) {
                reg.WriteInteger(QStringLiteral("GraphOrientation"), GraphOrientation);
                reg.WriteInteger(QStringLiteral("TableOrientation"), TableOrientation);
                reg.CloseKey();
            }
            PrintChanged = false;
            ChangedMask |= sgPrint;
        }

        reg.setRootKey(TRegRoot::LocalMachine);
        if (PortChanged) {
            takeGroup(sgPorts);
            if (openGroup(reg, QStringLiteral("\\Port"))) {
                reg.WriteString(QStringLiteral("Vt73ComName"), Vt73ComName);
                reg.WriteInteger(QStringLiteral("Vt73ComSpeed"), Vt73ComSpeed);
                reg.WriteString(QStringLiteral("Vt52ComName"), Vt52ComName);
                reg.WriteInteger(QStringLiteral("Vt52ComSpeed"), Vt52ComSpeed);
                reg.WriteString(QStringLiteral("Nv620ComName"), Nv620ComName);
                reg.WriteBool(QStringLiteral("Nv620Select"), Nv620Select);
                reg.WriteInteger(QStringLiteral("Nv620ID"), Nv620ID);
                reg.CloseKey();
            }
            PortChanged = false;
            ChangedMask |= sgPorts;
        }
    } catch (const ERegistryException &e) {
        reportError(e.message());
    }
}

void TSettingsStore::noteSaveProblem(const TRegFileProblem &problem)
{
    if (problem.isEmpty() || m_toldAtStart.contains(problem.FileName))
        return;
    for (const TRegFileProblem &noted : std::as_const(m_saveProblems)) {
        if (noted.FileName == problem.FileName)
            return;
    }
    m_saveProblems.append(problem);
}

bool TSettingsStore::CheckDirectory(const QString &Dir)
{
    const QFileInfo info(Dir);
    if (!Dir.isEmpty() && info.isDir())
        return true;
    if (!Dir.isEmpty() && info.exists()) {
        // No question: a folder cannot be made where a file stands.
        reportError(QString::fromLatin1(SDirIsAFile).replace(QLatin1String("%s"), Dir));
        return false;
    }
    if (!askYesNo(QString::fromLatin1(SDirNotExists).replace(QLatin1String("%s"), Dir)))
        return false;
    if (!Dir.isEmpty() && QDir().mkpath(Dir) && QFileInfo(Dir).isDir())
        return true;
    // Yes, but the folder cannot be made (an empty name, a file on the way, no rights).
    reportError(QString::fromLatin1(SDirNotCreated).replace(QLatin1String("%s"), Dir));
    return false;
}

QString TSettingsStore::GetDefaultDataDir() const
{
    QString result = programFolder() + u'/';
    const QString personal = personalFolder();
    if (!personal.isEmpty())
        result = personal + u'/' + (::FileVer ? ::FileVer->OriginalFilename : QString());
    return result;
}

namespace {
TSettingsStore *g_programSettings = nullptr;
}

TSettingsStore *programSettings()
{
    return g_programSettings;
}

void setProgramSettings(TSettingsStore *store)
{
    g_programSettings = store;
}
