// The options dialog against the settings: what a load puts on the pages, which edits flag
// which group, what OK stores and what Cancel undoes, the folder and font fields, and the main
// window's option actions.
#include "OptionsDlg.h"
#include "ColorGrid.h"
#include "DlgDirList.h"
#include "FileVer.h"
#include "MainForm.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "Settings.h"

#include "ModalAnswerer.h"
#include "Named.h"
#include "ScratchRegistry.h"
#include "TestMain.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testenv::named;

// The program's own settings are stored right under this key. The table, graph and port groups are
// subkeys, which the tests reach by appending "\\Table", "\\Graph" or "\\Port"; the port group is
// kept under LocalMachine, the others under CurrentUser.
const QString &kBase = testenv::ProgramKey;

// The dialog's four change flags as one value, so that a single comparison also catches a flag set
// by mistake. The edit cases fill it by position, so the order table, program, port, print must
// stay as it is. The graph group has no flag.
struct Flags
{
    bool table, program, port, print;
    bool operator==(const Flags &) const = default;
};

// gtest finds this operator through the namespace of Flags and uses it to print both sides of a
// failed comparison; without it the failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Flags &f)
{
    return os << "{table " << f.table << ", program " << f.program << ", port " << f.port
              << ", print " << f.print << "}";
}

Flags flagsOf(const TOptionsDlg &d)
{
    return { d.TableChanged, d.ProgramChanged, d.PortChanged, d.PrintChanged };
}

// Leaving a field for another one, as the Tab key does.
void leave(QWidget *field)
{
    // sendEvent delivers at once, so the field's handlers have run when this function returns, and
    // it does not take ownership, which is why the event can live on the stack. The reason
    // matters: a line edit does not report the end of editing when focus goes because of a popup
    // or a window switch.
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &event);
}

// Fixture whose stored settings start out with data folders that exist. Tests add further stored
// values before they call newDialog(), because the dialog reads the store when it loads.
class OptionsTest : public testenv::ScratchRegistryTest
{
protected:
    void SetUp() override
    {
        ScratchRegistryTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the folders would be stored although the scratch registry is not ready.
        if (HasFatalFailure())
            return;
        m_data = storeDataFolders();
    }

    // Shows the dialog without exec(), so the test goes on at once and can drive the controls
    // itself. After OK or Cancel the object is still there, and its result, flags and fields can
    // be read or the dialog shown again.
    std::unique_ptr<TOptionsDlg> newDialog()
    {
        auto dialog = std::make_unique<TOptionsDlg>();
        dialog->show();
        return dialog;
    }

    static void click(const QWidget &dialog, const char *button)
    {
        QTest::mouseClick(named<QPushButton>(&dialog, button), Qt::LeftButton);
    }

    // The data folder that SetUp stored; the dialog's folder field and the folder picker are
    // expected to start from it.
    QString m_data;
};

TEST_F(OptionsTest, LoadFillsThePagesAndOkStoresOnlyTheFlaggedGroups)
{
    // The stored values are chosen to be recognisable on the pages: row height 7, grid index 4,
    // start-up mode 2, bus address 17. What the pages show then has to come from the store.
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"), [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("RowHeight"), 7);
        r.WriteInteger(QStringLiteral("ChrFColor"), 12);
        r.WriteString(QStringLiteral("ChrName"), QStringLiteral("Liberation Mono"));
    });
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
        [](TRegistry &r) { r.WriteInteger(QStringLiteral("BackColor"), 4); });
    store(TRegRoot::CurrentUser, kBase, [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("SizeMode"), 2);
        r.WriteString(QStringLiteral("AliasMask"), QStringLiteral(">aaa"));
    });
    store(TRegRoot::LocalMachine, kBase + QStringLiteral("\\Port"), [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("Vt73ComName"), 6); // an old port number: COM7
        r.WriteInteger(QStringLiteral("Vt73ComSpeed"), 11);
        r.WriteString(QStringLiteral("Vt52ComName"), QStringLiteral("/dev/ttyUSB0"));
        r.WriteInteger(QStringLiteral("Nv620ID"), 17);
    });

    auto d = newDialog();
    EXPECT_EQ(named<QSpinBox>(d.get(), "FTabRowHeight")->value(), 7);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FTabChrName")->text(), u"Liberation Mono");
    EXPECT_EQ(named<ColorGrid>(d.get(), "fgrBackColor")->selectedIndex(), 4);
    EXPECT_EQ(named<QButtonGroup>(d.get(), "AppStartUpGr")->checkedId(), 2);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FAppAliasMask")->text(), u">aaa");
    EXPECT_EQ(named<QLineEdit>(d.get(), "FAppDataDir")->text(), m_data);
    EXPECT_EQ(named<QComboBox>(d.get(), "fVt52ComPort")->currentText(), u"/dev/ttyUSB0");
    EXPECT_EQ(named<QSpinBox>(d.get(), "fNv620ID")->value(), 17);
    EXPECT_FALSE(named<QComboBox>(d.get(), "FVt73ComPort")->isVisible());
    EXPECT_EQ(d->page(), TOptionsDlg::pgTable);
    // Loading puts values into the same controls that a user edits, so their change signals could
    // set flags. Right after a load the four must still be clear, or an OK without edits would
    // store groups that did not change.
    EXPECT_EQ(flagsOf(*d), (Flags { false, false, false, false }));

    // The Table page changes; nothing else.
    named<QSpinBox>(d.get(), "FTabRowHeight")->setValue(12);
    leave(named<QSpinBox>(d.get(), "FTabRowHeight"));
    click(*d, "OKBtn");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The table flag accounts for 1. The bits 2, 4 and 32 come without a flag: they are there
    // again after the port change below, where 1 has gone and 16 has joined them.
    EXPECT_EQ(d->GetChangedMask(), 1 | 2 | 4 | 32);
    EXPECT_EQ(RowHeight, 12);
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"),
                  QStringLiteral("RowHeight")),
        12);
    // The whole table group is written, not just the edited row height, so the colour that was
    // loaded as 12 has to come out as 12 again.
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"),
                  QStringLiteral("ChrFColor")),
        12);
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
                  QStringLiteral("BackColor")),
        4);
    // Unflagged groups stay as they were on disk.
    EXPECT_FALSE(stored(TRegRoot::CurrentUser, kBase, QStringLiteral("FileOpenMode")).isValid());
    // Still the number 6. Writing the port group would have replaced it with a name, as the second
    // half of this test shows, so the number proves that the group was left alone.
    EXPECT_EQ(stored(TRegRoot::LocalMachine, kBase + QStringLiteral("\\Port"),
                  QStringLiteral("Vt73ComName")),
        6);

    // A port change stores the whole group, the hidden laboratory port as it was loaded.
    d->show();
    QComboBox *port = named<QComboBox>(d.get(), "fNv620Port");
    // Changing the text is enough to set the port flag; unlike the line edits, this field is not
    // left first.
    port->setEditText(QStringLiteral("/dev/pts/7"));
    EXPECT_TRUE(d->PortChanged);
    click(*d, "OKBtn");
    // 16 stands for the ports now. The 1 of the first OK is missing because that OK cleared the
    // table flag, so a second save does not repeat the first one's groups.
    EXPECT_EQ(d->GetChangedMask(), 2 | 4 | 16 | 32);
    const QString ports = kBase + QStringLiteral("\\Port");
    EXPECT_EQ(stored(TRegRoot::LocalMachine, ports, QStringLiteral("Nv620ComName")),
        QVariant(QStringLiteral("/dev/pts/7")));
    // The old form counts from zero, so the loaded 6 became COM7 and is written back as that name.
    // The port control is hidden, yet its value has to survive a save of the group it belongs to.
    EXPECT_EQ(stored(TRegRoot::LocalMachine, ports, QStringLiteral("Vt73ComName")),
        QVariant(QStringLiteral("COM7")));
    EXPECT_EQ(stored(TRegRoot::LocalMachine, ports, QStringLiteral("Vt73ComSpeed")), 11);
    EXPECT_EQ(stored(TRegRoot::LocalMachine, ports, QStringLiteral("Vt52ComName")),
        QVariant(QStringLiteral("/dev/ttyUSB0")));
}

// Every setting's value in use, "group/name=value", in the order of the table of settings;
// the two folders only when asked for, since the load computes them when it reads none.
QStringList settingsInUse(bool withFolders = true)
{
    QStringList values;
    for (const TSetting &setting : settingsTable()) {
        if (!withFolders && (setting.Name == u"DataDir" || setting.Name == u"OnlDir"))
            continue;
        // Global is a variant of pointers to the global variables, so the generic lambda is
        // compiled once for each type and reads the live value, not a copy taken earlier.
        std::visit(
            [&](auto *global) {
                QVariant value = QVariant::fromValue(*global);
                // Dereferencing a pointer gives an lvalue, hence the comparison with uint8_t &
                // rather than uint8_t. A byte is turned into an int so that its text is a decimal
                // number like that of the int settings.
                if constexpr (std::is_same_v<decltype(*global), uint8_t &>)
                    value = int(*global);
                // The three texts go into one arg() call, which replaces the placeholders
                // together. With chained calls a percent sign and digit inside a value could be
                // taken for a placeholder.
                values.append(
                    QStringLiteral("%1/%2=%3")
                        .arg(QString::number(setting.Group), setting.Name, value.toString()));
            },
            setting.Global);
    }
    return values;
}

// The controls that do not show the value in use of their setting.
QStringList controlsAtOdds(const TOptionsDlg &d)
{
    const auto box = [&](const char *name) { return named<QCheckBox>(&d, name)->isChecked(); };
    const auto spin = [&](const char *name) { return named<QSpinBox>(&d, name)->value(); };
    const auto text = [&](const char *name) { return named<QLineEdit>(&d, name)->text(); };
    const auto radio = [&](const char *name) { return named<QButtonGroup>(&d, name)->checkedId(); };
    const auto port = [&](const char *name) { return named<QComboBox>(&d, name)->currentText(); };
    const auto rate = [&](const char *name) { return named<QComboBox>(&d, name)->currentIndex(); };
    const auto grid = [&](const char *name) { return named<ColorGrid>(&d, name)->selectedIndex(); };
    // Both columns are read when the array is built. Enumerations and bytes are cast to int or
    // bool and the sizes turned into text, so that the two QVariants of a row hold comparable
    // types. Ports are compared by their text, rates by their index in the list.
    const struct
    {
        const char *name;
        QVariant shown;
        QVariant inUse;
    } controls[] = {
        { "fItemColorGrid", grid("fItemColorGrid"), TextStyles[0].Color },
        { "fTxtBold", box("fTxtBold"), bool(TextStyles[0].Attr & 1) },
        { "FVertLine", box("FVertLine"), VertLine },
        { "FHorzLine", box("FHorzLine"), HorzLine },
        { "FTabChrName", text("FTabChrName"), TabChrName },
        { "FCharSize", text("FCharSize"), QString::number(TabChrSize) },
        { "FTabRowHeight", spin("FTabRowHeight"), RowHeight },
        { "fTabPlaceFixed", box("fTabPlaceFixed"), PlaceFixed },
        { "fTabPlaceHead", box("fTabPlaceHead"), PlaceHead },
        { "fTabDate", box("fTabDate"), Date },
        { "FAppAliasMask", text("FAppAliasMask"), AliasMask },
        { "fgrBackColor", grid("fgrBackColor"), BackColor },
        { "fGraFrame", box("fGraFrame"), Frame },
        { "fGraSymSize", spin("fGraSymSize"), SymSize },
        { "fGraSymDelta", spin("fGraSymDelta"), SymDelta },
        { "fGraYTeil", spin("fGraYTeil"), YTeil },
        { "fGraXTeil", spin("fGraXTeil"), XTeil },
        { "fGraChrName", text("fGraChrName"), GraChrName },
        { "FgraChrSize", text("FgraChrSize"), QString::number(GraChrSize) },
        { "fGraGrid", box("fGraGrid"), Grid },
        { "fGridlineWidth", spin("fGridlineWidth"), GridLineWidth },
        { "GridStyleGr", radio("GridStyleGr"), int(GridStyle) },
        { "AppStartUpGr", radio("AppStartUpGr"), int(SizeMode) },
        { "FileModeGr", radio("FileModeGr"), int(FileOpenMode) },
        { "fNoregCheck", box("fNoregCheck"), NoReg },
        { "fVt52ComPort", port("fVt52ComPort"), Vt52ComName },
        { "FVt52ComSpeed", rate("FVt52ComSpeed"), int(Vt52ComSpeed) },
        { "fNv620Port", port("fNv620Port"), Nv620ComName },
        { "fNv620Select", box("fNv620Select"), Nv620Select },
        { "fNv620ID", spin("fNv620ID"), Nv620ID },
        { "FVt73ComPort", port("FVt73ComPort"), Vt73ComName },
        { "FVt73ComSpeed", rate("FVt73ComSpeed"), int(Vt73ComSpeed) },
        { "FAppDataDir", text("FAppDataDir"), DataDir },
        { "FAppOnlDir", text("FAppOnlDir"), OnlDir },
        { "ExtDatDirGr", radio("ExtDatDirGr"), int(ExtDatDir) },
        { "ExtDatNameGr", radio("ExtDatNameGr"), int(ExtDatName) },
        { "PrnGraphGroup", radio("PrnGraphGroup"), GraphOrientation },
        { "PrnTabGroup", radio("PrnTabGroup"), TableOrientation },
    };
    QStringList atOdds;
    for (const auto &c : controls) {
        if (c.shown != c.inUse)
            atOdds << QStringLiteral("%1 shows %2, in use %3")
                          .arg(QLatin1String(c.name), c.shown.toString(), c.inUse.toString());
    }
    return atOdds;
}

// A file that cannot be opened gives an empty array. The caller compares with content that is not
// empty, so a file that has gone missing fails the comparison too.
QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the length from the array type, because a QByteArray made from a plain pointer ends at the
// first zero byte. N counts the closing zero, hence N - 1. In the number case below, an octal
// escape takes three digits at most, so "0000\0001" is four zeros, one zero byte and the character
// 1.
template <size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1); // zero bytes included
}

TEST_F(OptionsTest, PagesShowTheValuesInUseAfterABadFileAndOkKeepsThem)
{
    // The fixed seed gives the same 3000 bytes in each run, so a failure can be repeated.
    // bounded(256) excludes its upper end and yields 0 to 255.
    QRandomGenerator generator(32);
    QByteArray noise(3000, Qt::Uninitialized);
    for (char &b : noise)
        b = char(generator.bounded(256));
    const QString user = TRegistry::rootFileName(TRegRoot::CurrentUser);
    const QString machine = TRegistry::rootFileName(TRegRoot::LocalMachine);
    // Each case replaces one of the two files. With the user file damaged, not even its readable
    // BackColor of 4 counts and the defaults stay. With the machine file damaged, the user file
    // still supplies the 4. With the wrong type, the 4 stands before the bad SizeMode and is kept.
    const struct
    {
        const char *name;
        QString file; // written with `content`
        QByteArray content;
        bool damaged; // else the load stops at a value of the wrong type
        std::function<void()> read; // sets what the load reads besides the defaults
    } cases[] = {
        { "damaged user file", user, noise, true, [] {} },
        { "damaged machine file", machine, noise, true, [] { BackColor = 4; } },
        { "zero byte in a number", user,
            bytes("[Software\\Zel\\KestrovaII\\Graph]\n\"BackColor\"=dword:00000004\n"
                  "\"SymSize\"=dword:0000\0001\n"),
            true, [] {} },
        { "zero byte in a text", user,
            bytes("[Software\\Zel\\KestrovaII\\Table]\n\"ChrName\"=\"Cour\0ier\"\n"), true, [] {} },
        { "wrong type", user,
            "[Software\\Zel\\KestrovaII\\Graph]\n\"BackColor\"=dword:00000004\n"
            "[Software\\Zel\\KestrovaII]\n\"SizeMode\"=\"three\"\n",
            false, [] { BackColor = 4; } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are reset twice. The first reset, with the case's read() on top, gives the
        // expected values; the second wipes them again, so that the load has to produce them
        // itself instead of finding them already set.
        resetSettingsToDefaults();
        c.read();
        const QStringList expected = settingsInUse(false);
        resetSettingsToDefaults();
        // Both files go, so nothing that the previous case saved can reach this one. The next two
        // steps then write valid settings, of which the case overwrites one file.
        QFile::remove(machine);
        QFile::remove(user);
        storeDataFolders();
        store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
            [](TRegistry &r) { r.WriteInteger(QStringLiteral("BackColor"), 4); });
        {
            QDir().mkpath(QFileInfo(c.file).absolutePath());
            // The inner block ends the file's life here, which flushes and closes it before the
            // dialog reads it. The folder is made first because open() does not create missing
            // folders.
            QFile file(c.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
        }
        // It has to exist before the dialog does, because the messages come up during the load and
        // nobody else would answer them.
        ModalAnswerer answerer; // the error, the folders' questions

        auto d = newDialog();
        // Taken with the folders this time: they are not part of the expected values, but the OK
        // and the later Save must leave them as the load computed them.
        const QStringList loaded = settingsInUse();
        EXPECT_EQ(settingsInUse(false), expected);
        EXPECT_EQ(controlsAtOdds(*d), QStringList());
        click(*d, "OKBtn");
        EXPECT_EQ(settingsInUse(), loaded);
        // A data window closes: the graph group is saved once more.
        d->Save();
        EXPECT_EQ(settingsInUse(), loaded);
        if (c.damaged) {
            // Neither the OK nor the extra Save may write to a file that could not be read, so its
            // bytes are compared with what the case put there.
            EXPECT_EQ(fileBytes(c.file), c.content);
        }
        // True for the damaged machine file and for the wrong type, where the user file can still
        // be written. With a damaged user file there is no graph group on disk to look at.
        if (!c.damaged || c.file != user) {
            // The user's file took the graph group: the values in use, no empty control.
            const std::pair<const char *, int> graph[] = { { "Frame", Frame },
                { "SymSize", SymSize }, { "YTeil", YTeil }, { "Grid", Grid } };
            for (const auto &[name, value] : graph) {
                EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
                              QLatin1String(name)),
                    value)
                    << name;
            }
        }
    }
}

// Each edit, what it flags.
struct EditCase
{
    // It becomes the last part of the test's name, so it must be unique in the table and consist
    // of letters, digits and underscores.
    const char *name;
    std::function<void(TOptionsDlg &)> edit;
    Flags flags;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time, next to the one that the fixture already derives from.
class OptionsEdit : public OptionsTest, public ::testing::WithParamInterface<EditCase>
{
};

// Each case gets a fresh fixture and dialog, so the flags start clear and the result does not
// depend on the cases before it.
TEST_P(OptionsEdit, FlagsItsGroup)
{
    auto d = newDialog();
    GetParam().edit(*d);
    EXPECT_EQ(flagsOf(*d), GetParam().flags);
}

// The id must belong to a button of the group, since button() returns null for an unknown one.
// Clicking the button that is already checked leaves the choice as it is, which the case with the
// stored start-up mode relies on.
void clickItem(TOptionsDlg &d, const char *group, int id)
{
    named<QButtonGroup>(&d, group)->button(id)->click();
}

// setText() alone does not count as typing for a line edit and does not end the editing, so the
// field is left afterwards to have its text accepted or refused.
void typeAndLeave(TOptionsDlg &d, const char *name, const QString &text)
{
    auto *field = named<QLineEdit>(&d, name);
    field->setText(text);
    leave(field);
}

// The edits are lambdas, so settings such as TabChrSize and SizeMode are read when the test runs,
// after the load. Written as plain values in the table they would be read during static
// initialisation.
const EditCase editCases[] = {
    { "StyleListAloneFlagsTheTable",
        // Fault is bold, Normel is not: showing it ticks the box, which counts as a click.
        [](TOptionsDlg &d) { named<QListWidget>(&d, "fItemListBox")->setCurrentRow(1); },
        { true, false, false, false } },
    { "StyleOfTheSameLookFlagsNothing",
        // Alarm 1 after Fault: the same boxes, so no box moves.
        [](TOptionsDlg &d) {
            named<QListWidget>(&d, "fItemListBox")->setCurrentRow(1);
            // Selecting row 1 has already set the flag, as the case above shows. It is cleared
            // here so that the final comparison tells what the step from row 1 to row 2 does by
            // itself.
            d.TableChanged = false;
            named<QListWidget>(&d, "fItemListBox")->setCurrentRow(2);
        },
        { false, false, false, false } },
    { "ItemColour",
        [](TOptionsDlg &d) { named<ColorGrid>(&d, "fItemColorGrid")->setSelectedIndex(5); },
        { true, false, false, false } },
    { "GridLines", [](TOptionsDlg &d) { named<QCheckBox>(&d, "FHorzLine")->click(); },
        { true, false, false, false } },
    { "PlaceColumn", [](TOptionsDlg &d) { named<QCheckBox>(&d, "fTabDate")->click(); },
        { true, false, false, false } },
    { "SizeThatIsNoNumber", [](TOptionsDlg &d) { typeAndLeave(d, "FCharSize", "1x"); },
        { false, false, false, false } },
    { "SizeZero", [](TOptionsDlg &d) { typeAndLeave(d, "FCharSize", "0"); },
        { false, false, false, false } },
    { "SizeNumber", [](TOptionsDlg &d) { typeAndLeave(d, "FCharSize", "12"); },
        { true, false, false, false } },
    { "SizeTypedBackToTheStoredOne",
        [](TOptionsDlg &d) { typeAndLeave(d, "FCharSize", QString::number(TabChrSize)); },
        { false, false, false, false } },
    { "GraphEditsKeepNoFlag",
        [](TOptionsDlg &d) {
            // Three kinds of graph control are changed, a grid, a number and a text, and no flag
            // follows. The graph group is stored with every save, so it needs none.
            named<ColorGrid>(&d, "fgrBackColor")->setSelectedIndex(3);
            named<QSpinBox>(&d, "fGraXTeil")->setValue(9);
            typeAndLeave(d, "FgraChrSize", "33");
        },
        { false, false, false, false } },
    { "AliasMask", [](TOptionsDlg &d) { typeAndLeave(d, "FAppAliasMask", ">aa"); },
        { false, true, false, false } },
    { "StartupMode", [](TOptionsDlg &d) { clickItem(d, "AppStartUpGr", 3); },
        { false, true, false, false } },
    { "StartupModeAsStored", [](TOptionsDlg &d) { clickItem(d, "AppStartUpGr", SizeMode); },
        { false, false, false, false } },
    { "FileOpenMode", [](TOptionsDlg &d) { clickItem(d, "FileModeGr", 0); },
        { false, true, false, false } },
    { "ExtraFileName", [](TOptionsDlg &d) { clickItem(d, "ExtDatNameGr", 3); },
        { false, true, false, false } },
    { "PortNameCaseCounts",
        [](TOptionsDlg &d) { named<QComboBox>(&d, "fVt52ComPort")->setEditText("com2"); },
        { false, false, true, false } },
    { "PortRate", [](TOptionsDlg &d) { named<QComboBox>(&d, "FVt52ComSpeed")->setCurrentIndex(3); },
        { false, false, true, false } },
    { "BusAddress", [](TOptionsDlg &d) { named<QSpinBox>(&d, "fNv620ID")->setValue(200); },
        { false, false, true, false } },
    { "BusSelect", [](TOptionsDlg &d) { named<QCheckBox>(&d, "fNv620Select")->click(); },
        { false, false, true, false } },
    { "PrintOrientation", [](TOptionsDlg &d) { clickItem(d, "PrnTabGroup", 1); },
        { false, false, false, true } },
};

INSTANTIATE_TEST_SUITE_P(Options, OptionsEdit, ::testing::ValuesIn(editCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OptionsTest, SizeFieldsShowTheStoredSizeAgainForBadInput)
{
    auto d = newDialog();
    // Four ways to be no size: trailing letters, zero, a negative number and nothing. Both size
    // fields must fall back to the value in use, which also leaves the dialog ready for the next
    // text.
    for (const char *text : { "1x", "0", "-5", "" }) {
        typeAndLeave(*d, "FCharSize", QLatin1String(text));
        EXPECT_EQ(named<QLineEdit>(d.get(), "FCharSize")->text(), QString::number(TabChrSize))
            << text;
        typeAndLeave(*d, "FgraChrSize", QLatin1String(text));
        EXPECT_EQ(named<QLineEdit>(d.get(), "FgraChrSize")->text(), QString::number(GraChrSize))
            << text;
    }
}

TEST_F(OptionsTest, StyleEditsReachTheSettingsOnlyThroughOk)
{
    auto d = newDialog();
    auto *list = named<QListWidget>(d.get(), "fItemListBox");
    list->setCurrentRow(5); // Deleted: silver, strikeout
    named<QCheckBox>(d.get(), "fTxtItalic")->click();
    named<ColorGrid>(d.get(), "fItemColorGrid")->setSelectedIndex(9);
    // The edit first lands in ItemBuf, the dialog's working copy: strikeout 8 plus italic 2. The
    // global style still has its 8, so a Cancel has something to go back to.
    EXPECT_EQ(d->ItemBuf[5].Attr, 8 | 2);
    EXPECT_EQ(d->ItemBuf[5].Color, 9);
    EXPECT_EQ(TextStyles[5].Attr, 8);
    // Another style and back: the edit stays in the working copy and the boxes show it.
    list->setCurrentRow(0);
    list->setCurrentRow(5);
    EXPECT_TRUE(named<QCheckBox>(d.get(), "fTxtItalic")->isChecked());
    EXPECT_EQ(named<ColorGrid>(d.get(), "fItemColorGrid")->selectedIndex(), 9);

    click(*d, "OKBtn");
    EXPECT_EQ(TextStyles[5].Attr, 8 | 2);
    EXPECT_EQ(TextStyles[5].Color, 9);
    // The attribute bits are stored as one number, 8 + 2 = 10.
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"),
                  QStringLiteral("ChrDAttr")),
        10);
}

TEST_F(OptionsTest, BackgroundGridTakesTheRightButtonAndKeepsAnIndexItCannotShow)
{
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
        [](TRegistry &r) { r.WriteInteger(QStringLiteral("BackColor"), 20); });
    auto d = newDialog();
    // A save without an edit must not write back what the grid shows: the grid stands at 4 here
    // while the setting is 20. Until a colour is picked, the setting keeps its 20.
    d->Save();
    EXPECT_EQ(BackColor, 20);

    d->setPage(TOptionsDlg::pgGraph);
    auto *grid = named<ColorGrid>(d.get(), "fgrBackColor");
    // The left button on cell 9 leaves the selection at 4; the right button on the same cell moves
    // it to 9. The page is switched first so that the grid is visible when it is clicked.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(9).center());
    EXPECT_EQ(grid->selectedIndex(), 4);
    QTest::mouseClick(grid, Qt::RightButton, {}, grid->cellRect(9).center());
    EXPECT_EQ(grid->selectedIndex(), 9);
    d->Save();
    EXPECT_EQ(BackColor, 9);
}

TEST_F(OptionsTest, CancelShowsTheStoredSettingsAgain)
{
    auto d = newDialog();
    // A data window moved its splitter before the dialog opened.
    d->hide();
    // Set while the dialog is hidden, so it belongs to the state that the dialog is opened with
    // and not to the edits that follow. The Cancel below has to keep it.
    d->TableChanged = true;
    d->show();

    // The edits touch the port, print, table, program and graph groups, so the Cancel has to undo
    // flagged and unflagged groups alike.
    named<QComboBox>(d.get(), "fVt52ComPort")->setEditText(QStringLiteral("com2"));
    named<QButtonGroup>(d.get(), "PrnGraphGroup")->button(0)->click();
    named<QListWidget>(d.get(), "fItemListBox")->setCurrentRow(3);
    named<QCheckBox>(d.get(), "fTxtUnderline")->click();
    typeAndLeave(*d, "FAppAliasMask", QStringLiteral("999"));
    named<QSpinBox>(d.get(), "fGraSymSize")->setValue(1);
    named<QCheckBox>(d.get(), "fNoregCheck")->click();
    // This box does not wait for OK: the click changes the setting itself, which is why the Cancel
    // further down does not bring the old value back.
    EXPECT_TRUE(NoReg); // at once
    click(*d, "CancelBtn");
    EXPECT_EQ(d->result(), QDialog::Rejected);

    // The table flag from before the opening is still set, while those that the edits raised for
    // program, port and print are gone.
    EXPECT_EQ(flagsOf(*d), (Flags { true, false, false, false }));
    EXPECT_TRUE(NoReg);
    EXPECT_EQ(named<QComboBox>(d.get(), "fVt52ComPort")->currentText(), Vt52ComName);
    EXPECT_EQ(named<QButtonGroup>(d.get(), "PrnGraphGroup")->checkedId(), GraphOrientation);
    EXPECT_EQ(d->ItemBuf[3].Attr, TextStyles[3].Attr);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FAppAliasMask")->text(), AliasMask);
    EXPECT_EQ(named<QSpinBox>(d.get(), "fGraSymSize")->value(), SymSize);
    EXPECT_TRUE(named<QCheckBox>(d.get(), "fNoregCheck")->isChecked());

    // The next save (a data window closing) stores none of the cancelled edits.
    d->Save();
    // The 1 comes from the kept table flag. There is no 16, although a port was edited, so the
    // cancelled edit did not leave its flag behind.
    EXPECT_EQ(d->GetChangedMask(), 1 | 2 | 4 | 32);
    EXPECT_EQ(SymSize, 20);
    EXPECT_EQ(TextStyles[3].Attr, 1);
    // The edit had typed "com2"; the comparison respects case, so it would notice if the cancelled
    // text had reached the setting.
    EXPECT_EQ(Vt52ComName, u"COM2");
    EXPECT_FALSE(stored(
        TRegRoot::LocalMachine, kBase + QStringLiteral("\\Port"), QStringLiteral("Vt52ComName"))
                     .isValid());

    // Esc is a Cancel too.
    d->show();
    named<QSpinBox>(d.get(), "fGraSymSize")->setValue(2);
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(named<QSpinBox>(d.get(), "fGraSymSize")->value(), SymSize);
}

TEST_F(OptionsTest, NoRegBoxFollowsTheSettingOnTheStartupPage)
{
    auto d = newDialog();
    // The registration question switched the check off meanwhile.
    NoReg = true;
    // Switching to the page reads the setting again, and the box follows without setting the flag,
    // since nobody clicked it. The click afterwards switches the setting at once and does set the
    // flag.
    d->setPage(TOptionsDlg::pgStartup);
    EXPECT_TRUE(named<QCheckBox>(d.get(), "fNoregCheck")->isChecked());
    EXPECT_FALSE(d->ProgramChanged);
    named<QCheckBox>(d.get(), "fNoregCheck")->click();
    EXPECT_FALSE(NoReg);
    EXPECT_TRUE(d->ProgramChanged);
    click(*d, "OKBtn");
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase, QStringLiteral("NoReg")), 0);
}

TEST_F(OptionsTest, FolderFieldsAskCreateOrRestore)
{
    ModalAnswerer answerer;
    auto d = newDialog();
    auto *field = named<QLineEdit>(d.get(), "FAppDataDir");
    // Two levels are missing, so a Yes has to create the parent as well. After the No neither the
    // field, the flag nor the disk may have changed.
    const QString missing = m_dir.filePath(QStringLiteral("new/data"));

    answerer.answers = { QMessageBox::No };
    typeAndLeave(*d, "FAppDataDir", missing);
    EXPECT_EQ(field->text(), DataDir);
    EXPECT_FALSE(d->ProgramChanged);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file where the folder should be: told so, nothing asked, the stored folder is back.
    const QString file = m_dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    // The answerer keeps adding to its messages, so they are cleared before a step that counts
    // them.
    answerer.messages.clear();
    typeAndLeave(*d, "FAppDataDir", file);
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(QLatin1String("is a file")))
        << qPrintable(answerer.messages[0]);
    EXPECT_EQ(field->text(), DataDir);

    // Yes, but the folder cannot be made below the file: told so.
    answerer.messages.clear();
    // The answers are used in the order in which the messages appear: Yes to the question whether
    // to create the folder, Ok to the message that it failed, which is therefore messages[1].
    answerer.answers = { QMessageBox::Yes, QMessageBox::Ok };
    typeAndLeave(*d, "FAppOnlDir", file + QStringLiteral("/online"));
    ASSERT_EQ(answerer.messages.size(), 2);
    EXPECT_TRUE(answerer.messages[1].contains(QLatin1String("could not be created")));
    EXPECT_EQ(named<QLineEdit>(d.get(), "FAppOnlDir")->text(), OnlDir);
    // Three refused folders so far and still no flag, so the one seen after the next step comes
    // from the folder that was really created.
    EXPECT_FALSE(d->ProgramChanged);

    answerer.answers = { QMessageBox::Yes };
    typeAndLeave(*d, "FAppDataDir", missing);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(field->text(), missing);
    EXPECT_TRUE(d->ProgramChanged);
    click(*d, "OKBtn");
    EXPECT_EQ(DataDir, missing);
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase, QStringLiteral("DataDir")), QVariant(missing));
}

TEST_F(OptionsTest, FolderPickerStartsAtTheFieldAndHandsBackItsChoice)
{
    const QString target = m_dir.filePath(QStringLiteral("picked/here"));
    QDir().mkpath(target);
    auto d = newDialog();
    QString title;
    QString startedAt;
    bool answered = false;
    ModalAnswerer answerer;
    answerer.onDialog = [&](QWidget *modal) {
        auto *picker = qobject_cast<TDlgDirList *>(modal);
        // The callback ignores modal windows of another type and a repeated call for the picker.
        // The flag is set before accept(), so the choice is made a single time.
        if (!picker || answered)
            return;
        answered = true;
        title = picker->windowTitle();
        startedAt = picker->GetDirectory();
        picker->SetDirectory(target);
        picker->accept();
    };
    // The picker runs inside this double click, so the callback must be in place before it; when
    // the call returns, the picker has closed and the field has its new text.
    QTest::mouseDClick(named<QLineEdit>(d.get(), "FAppDataDir"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    // The picker puts the field's label, mnemonic and colon included, between "Select " and "
    // Directory". The next test shows the same with "&Online".
    EXPECT_EQ(title, u"Select Data&logger: Directory");
    EXPECT_EQ(startedAt, m_data);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FAppDataDir")->text(), target);
    EXPECT_TRUE(d->ProgramChanged);
}

TEST_F(OptionsTest, FolderPickerListsTheWayDownAndTheFoldersInside)
{
    // b is made before a, so finding a ahead of b shows that the list sorts by name and does not
    // follow the order of creation.
    QDir().mkpath(m_dir.filePath(QStringLiteral("tree/b")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("tree/a")));
    TDlgDirList picker;
    // Neither "missing" nor "deeper" exists, so the picker goes up to the nearest folder that
    // does, which is "tree".
    picker.SetDirectory(m_dir.filePath(QStringLiteral("tree/missing/deeper")));
    EXPECT_EQ(picker.GetDirectory(), m_dir.filePath(QStringLiteral("tree")));
    auto *list = picker.findChild<QListWidget *>(QStringLiteral("DirectoryListBox1"));
    ASSERT_NE(list, nullptr);
    // At least one entry for the way down, plus a and b, which come last. Their texts are trimmed
    // before the comparison because the leading blanks are not part of the name.
    ASSERT_GE(list->count(), 3);
    EXPECT_EQ(list->item(list->count() - 2)->text().trimmed(), u"a");
    EXPECT_EQ(list->item(list->count() - 1)->text().trimmed(), u"b");
    // Activating a folder moves there.
    emit list->itemActivated(list->item(list->count() - 1));
    EXPECT_EQ(picker.GetDirectory(), m_dir.filePath(QStringLiteral("tree/b")));
    picker.SetTitle(QStringLiteral("&Online"));
    EXPECT_EQ(picker.windowTitle(), u"Select &Online Directory");
}

TEST_F(OptionsTest, FontFieldsOpenTheFontDialog)
{
    auto d = newDialog();
    const QString family = QFontDatabase::families().value(0);
    // The family must be an installed one, or the font dialog could hand back a substitute.
    // Without installed fonts the test stops here.
    ASSERT_FALSE(family.isEmpty());
    bool answered = false;
    ModalAnswerer answerer;
    answerer.onDialog = [&](QWidget *modal) {
        auto *fonts = qobject_cast<QFontDialog *>(modal);
        if (!fonts || answered)
            return;
        answered = true;
        QFont font(family);
        font.setPointSize(14);
        fonts->setCurrentFont(font);
        fonts->accept();
    };
    QTest::mouseDClick(named<QLineEdit>(d.get(), "FTabChrName"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FTabChrName")->text(), family);
    EXPECT_EQ(named<QLineEdit>(d.get(), "FCharSize")->text(), u"14");
    EXPECT_TRUE(d->TableChanged);

    // A size that is not a number: told so, and no font dialog.
    answered = false;
    // The field is not left after this text: leaving it would bring back the stored size, and the
    // double click would no longer find the bad one.
    named<QLineEdit>(d.get(), "FgraChrSize")->setText(QStringLiteral("x"));
    QTest::mouseDClick(named<QLineEdit>(d.get(), "FgraChrSize"), Qt::LeftButton);
    EXPECT_FALSE(answered);
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(QLatin1String("'x'")));
}

TEST_F(OptionsTest, ReturnInAFieldSavesWhatWasTyped)
{
    auto d = newDialog();
    d->activateWindow();
    // Keyboard focus needs an active window, so the test waits for the activation before it sets
    // the focus. The page is switched as well, since a field on a hidden page cannot take the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->setPage(TOptionsDlg::pgTableColumns);
    auto *mask = named<QLineEdit>(d.get(), "FAppAliasMask");
    mask->setFocus();
    mask->selectAll();
    QTest::keyClicks(mask, QStringLiteral(">aaaa"));
    // Return closes the dialog while the cursor is still in the field. The typed text has to be
    // taken over even though the focus was not moved away by hand.
    QTest::keyClick(mask, Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(AliasMask, u">aaaa");
    EXPECT_EQ(stored(TRegRoot::CurrentUser, kBase, QStringLiteral("AliasMask")),
        QVariant(QStringLiteral(">aaaa")));
}

TEST_F(OptionsTest, PortListsOfferThePortsPresentAndKeepTheirTexts)
{
    auto d = newDialog();
    // Showing the dialog again renews the port lists. The typed name need not be among the ports
    // present, and filling the list must not replace it; the untouched COM4 is kept in the same
    // way.
    d->hide();
    named<QComboBox>(d.get(), "fVt52ComPort")->setEditText(QStringLiteral("/dev/pts/3"));
    d->show();
    const QStringList present = availablePortNames();
    for (const char *name : { "fVt52ComPort", "fNv620Port", "FVt73ComPort" }) {
        QComboBox *box = named<QComboBox>(d.get(), name);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(items, present) << name;
    }
    EXPECT_EQ(named<QComboBox>(d.get(), "fVt52ComPort")->currentText(), u"/dev/pts/3");
    EXPECT_EQ(named<QComboBox>(d.get(), "fNv620Port")->currentText(), u"COM4");
    QStringList none;
    EnumSerialPorts(nullptr); // no list: nothing happens
    // Fills the list with the same names in the same order as availablePortNames(), despite the
    // variable's name.
    EnumSerialPorts(&none);
    EXPECT_EQ(none, present);
}

// A data window as the main window sees it.
class OptionsChild : public QWidget, public MdiChild
{
public:
    // Keeps the mask of each call in order, so the test can count the notifications as well as
    // compare their values.
    void OptionsChanged(int Mask) override { masks.append(Mask); }
    QList<int> masks;
};

TEST_F(OptionsTest, MainWindowActionsOpenTheirPagesAndTellTheDataWindows)
{
    // Declared before the form, so it is destroyed after it. The global pointer that the main
    // window uses is cleared at the end of the test, before the dialog goes.
    auto dialog = std::make_unique<TOptionsDlg>();
    OptionsDlg = dialog.get();
    TMainForm form;
    // Created with new and not deleted here, because the MDI area takes them over with their
    // subwindows and they go with the form.
    auto *first = new OptionsChild;
    auto *second = new OptionsChild;
    auto *area = named<QMdiArea>(&form, "ClientArea");
    area->addSubWindow(first)->show();
    area->addSubWindow(second)->show();
    auto choose = [&form](const char *action) { named<QAction>(&form, action)->trigger(); };

    int shownPage = -1;
    bool ok = true;
    ModalAnswerer answerer;
    answerer.onDialog = [&](QWidget *modal) {
        // The dialog runs inside trigger(), so this callback reads the page and presses the button
        // while the action is still being carried out. ok is captured by reference, so the last
        // part of the test can switch to Cancel.
        if (modal != OptionsDlg)
            return;
        shownPage = OptionsDlg->page();
        QTest::mouseClick(
            OptionsDlg->findChild<QPushButton *>(ok ? "OKBtn" : "CancelBtn"), Qt::LeftButton);
    };
    // The first opening without a page choice shows the Table page, later ones the last page.
    choose("ActionConfiguration");
    EXPECT_EQ(shownPage, TOptionsDlg::pgTable);
    choose("ActionGraphCnf");
    EXPECT_EQ(shownPage, TOptionsDlg::pgGraph);
    choose("ActionConfiguration");
    EXPECT_EQ(shownPage, TOptionsDlg::pgGraph);
    choose("ActionPortCnf");
    EXPECT_EQ(shownPage, TOptionsDlg::pgPorts);
    choose("ActionTableCnf");
    EXPECT_EQ(shownPage, TOptionsDlg::pgTable);
    // Every OK stores the graph page, so the windows always hear of it.
    EXPECT_EQ(first->masks, (QList<int> { 6, 6, 6, 6, 6 }));
    EXPECT_EQ(second->masks, first->masks);

    OptionsDlg->TableChanged = true;
    choose("ActionConfiguration");
    EXPECT_EQ(first->masks.last(), 7);

    ok = false;
    choose("ActionGraphCnf");
    // Six entries from six OKs. The seventh opening ends with Cancel and tells the windows
    // nothing.
    EXPECT_EQ(first->masks.size(), 6);
    OptionsDlg = nullptr;
}

} // namespace
