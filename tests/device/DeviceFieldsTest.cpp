// The device window's fields against the simulated instrument: a hostile text pasted into each
// field reaches the instrument only as the field's filter lets it through, an interval beyond
// its range is written as its limit, a limit field takes a whole value typed however it was
// cleared, the Sensor page keeps its controls in place whatever the sensor record lacks, and a
// failed command is reported in a warning box.
#include "EditDlObj.h"
#include "LocaleGuard.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "SimDeviceWindow.h"
#include "Tools.h"
#include "Vt31.h"
#include "Vt52EditList.h"
#include "ZelToolHead.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace vt31sim;
using namespace simwindow;

namespace {

using testenv::named;

constexpr quint8 Station = 5;
constexpr int WaitMs = 30000;

// The text the user pasted everywhere.
const QString Hostile = QStringLiteral("abcdefghijklmnopqrstuvwxyz#,\u00e9;x");

// Replaces the field's text by a paste, as Ctrl+V over the whole text does.
void paste(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

void leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

QByteArray entry(quint8 code, const QString &name)
{
    return char(code) + toCp1252(name).leftJustified(15, ' ') + '\0';
}

class Window : public SimDeviceWindow
{
public:
    explicit Window(Line line, const SimOptions &options = {})
        : SimDeviceWindow(line, Station, options)
    {
    }
    bool idle() const { return form && !form->commandRunning(); }
    QList<SimRecord> writesOf(quint8 obj, qsizetype from) const
    {
        QList<SimRecord> out;
        for (const SimRecord &r : instrument.requests().mid(from))
            if (r.obj == obj && r.mode == ModeWrite)
                out.append(r);
        return out;
    }
    void showPage(const char *name)
    {
        child<QTabWidget>("PageControl1")->setCurrentWidget(child<QWidget>(name));
    }
};

class PasteTest : public ::testing::TestWithParam<Line>
{
protected:
    void TearDown() override
    {
        delete Vt52EditListDlg;
        Vt52EditListDlg = nullptr;
        delete EditDlObjForm;
        EditDlObjForm = nullptr;
    }
};

} // namespace

TEST_P(PasteTest, EachFieldSendsOnlyWhatItsFilterLetsThrough)
{
    Window w(GetParam());
    ASSERT_TRUE(w.login()) << w.messages.join(QLatin1Char('|')).toStdString();

    // General page: the licence, and a date field that refuses the text whole.
    paste(w.edit("DvLicence"), Hostile);
    EXPECT_EQ(w.text("DvLicence"), QStringLiteral("ABCDEFGHIJKLMNO"));
    auto *service = w.child<QDateEdit>("DvNextService");
    const QDate serviceDate = service->date();
    paste(service->findChild<QLineEdit *>(), Hostile);
    EXPECT_EQ(service->date(), serviceDate);
    qsizetype mark = w.instrument.requests().size();
    w.action("SetServiceDate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.action("SetServiceDate")->isEnabled(); }, WaitMs));
    ASSERT_EQ(w.writesOf(ObjDeviceInfo, mark).size(), 1);
    EXPECT_EQ(
        w.writesOf(ObjDeviceInfo, mark)[0].data.mid(16, 16), QByteArray("ABCDEFGHIJKLMNO\0", 16));
    // The date as it was shown, at midnight.
    qint32 serviceSek = 0;
    std::memcpy(&serviceSek, w.instrument.deviceInfo().constData() + 11, 4);
    EXPECT_EQ(serviceSek, DateTimeToSek(double(QDate(1899, 12, 30).daysTo(serviceDate))));

    // A cell of the list editor.
    mark = w.instrument.requests().size();
    {
        ModalAnswerer answerer;
        bool answered = false;
        answerer.onDialog = [&](QWidget *modal) {
            if (modal != Vt52EditListDlg || answered)
                return;
            answered = true;
            auto *grid = named<QTableWidget>(Vt52EditListDlg, "StringGrid1");
            if (auto *cell = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex())))
                paste(cell, QStringLiteral("m\u00fcller;a,b"));
            named<QPushButton>(Vt52EditListDlg, "BitBtn1")->click();
        };
        w.action("ActionEdUser")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.action("ActionEdUser")->isEnabled() && w.idle(); }, WaitMs));
        EXPECT_TRUE(answered);
    }
    ASSERT_EQ(w.writesOf(ObjNameList, mark).size(), 1);
    EXPECT_EQ(w.writesOf(ObjNameList, mark)[0].data, entry(200, QStringLiteral("M\u00dcLLERAB")));

    // The logger-object line has no filter of its own: what is no number goes as 255.
    mark = w.instrument.requests().size();
    {
        ModalAnswerer answerer;
        bool answered = false;
        answerer.onDialog = [&](QWidget *modal) {
            if (modal != EditDlObjForm || answered)
                return;
            answered = true;
            paste(named<QLineEdit>(EditDlObjForm, "Edit1"), QStringLiteral("7,") + Hostile);
            named<QPushButton>(EditDlObjForm, "BitBtnOk")->click();
        };
        w.action("EditLogObjAction")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.action("EditLogObjAction")->isEnabled() && w.idle(); }, WaitMs));
        EXPECT_TRUE(answered);
    }
    ASSERT_EQ(w.writesOf(ObjRecorderOptions, mark).size(), 1);
    EXPECT_EQ(w.instrument.recorderOptions().mid(3, 12), '\x07' + QByteArray(11, '\xFF'));

    // A limit field refuses a text that is no number, with its message, and sends nothing.
    w.showPage("SheetEC0");
    mark = w.instrument.requests().size();
    paste(w.edit("EditEc0AcalGas"), Hostile);
    leave(w.edit("EditEc0AcalGas"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.messages.isEmpty(); }, WaitMs));
    EXPECT_EQ(w.messages, QStringList { QStringLiteral("Invalid Value<abcdefghij>") });
    w.messages.clear();

    // The SetUp page, and the pump limit refused as it is.
    w.showPage("SheetSetUp");
    const struct
    {
        const char *field;
        QString pasted;
        QString shown;
    } fields[] = {
        { "DvLicence1", QStringLiteral("k\u00e4se & br\u00f6tchen #1!"),
            QStringLiteral("K\u00c4SE & BR\u00d6TCHEN") },
        { "DvUser", QStringLiteral("m\u00fcller;a,b"), QStringLiteral("M\u00dcLLERAB") },
        { "DvLocation", QStringLiteral("hall\t7\n/ost?"), QStringLiteral("HALL7/OST?") },
        { "DVserialno1", QStringLiteral("\t1-2x3,4.5;6\u00e97#8 9"), QStringLiteral("12345678") },
        { "DVUref", QStringLiteral("+1a2b3c4d5"), QStringLiteral("1234") },
        { "PumpLim", Hostile, QStringLiteral("abcdef") },
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field);
        paste(w.edit(f.field), f.pasted);
        EXPECT_EQ(w.text(f.field), f.shown);
    }
    w.action("ActionStartUp2")->trigger();
    EXPECT_EQ(w.messages, QStringList { QStringLiteral("Wrong Pump Limit") });
    EXPECT_EQ(w.instrument.requests().size(), mark);

    paste(w.edit("PumpLim"), QStringLiteral("2.5"));
    w.action("ActionStartUp2")->trigger();
    ASSERT_TRUE(w.waitGone(WaitMs));
    const QByteArray setUp = w.instrument.setUp();
    EXPECT_EQ(setUp.mid(2, 4), QByteArray("\x4E\x61\xBC\x00", 4)); // 12345678
    EXPECT_EQ(setUp.mid(8, 2), QByteArray("\x9C\x04", 2)); // 1234 - 54
    EXPECT_EQ(setUp.mid(79, 16), toCp1252(QStringLiteral("K\u00c4SE & BR\u00d6TCHEN")) + '\0');
    EXPECT_EQ(w.instrument.listEntry(0), entry(0, QStringLiteral("HALL7/OST?")));
    EXPECT_EQ(w.instrument.listEntry(200), entry(200, QStringLiteral("M\u00dcLLERAB")));
}

INSTANTIATE_TEST_SUITE_P(Lines, PasteTest, ::testing::Values(Line::Direct, Line::Bus),
    [](const auto &info) { return std::string(lineName(info.param)); });

// The service date goes to the instrument as seconds in 32 bits: the picker keeps to the days
// those hold, and a later day chosen becomes the last one, not a day in 1911.
TEST(ServiceDate, ADayBeyondTheInstrumentsClockIsWrittenAsItsLastDay)
{
    Window w(Line::Direct);
    ASSERT_TRUE(w.login());
    auto *service = w.child<QDateEdit>("DvNextService");
    service->setDate(QDate(2050, 6, 1));
    EXPECT_EQ(service->date(), QDate(2048, 1, 19));
    w.action("SetServiceDate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.action("SetServiceDate")->isEnabled(); }, WaitMs));
    qint32 sek = 0;
    std::memcpy(&sek, w.instrument.deviceInfo().constData() + 11, 4);
    EXPECT_EQ(sek, 24855 * 86400);
    EXPECT_EQ(service->date(), QDate(2048, 1, 19));
    EXPECT_TRUE(w.messages.isEmpty());
}

// "Min." takes 75 and Set writes its limit, 60; a value still being typed when Set is pressed
// counts as if its field had been left.
TEST(IntervalFields, ANumberBeyondTheRangeIsWrittenAsItsLimit)
{
    SimOptions options;
    options.logger.interval = 125;
    Window w(Line::Direct, options);
    ASSERT_TRUE(w.login());
    w.showPage("RecorderSheet");
    auto *minutes = w.child<QSpinBox>("DlTimeMin");
    auto *seconds = w.child<QSpinBox>("DltimeSec");
    auto type = [](QSpinBox *spin, const QString &text) {
        spin->selectAll();
        QTest::keyClicks(spin, text);
    };
    auto interval = [&] {
        const QByteArray o = w.instrument.recorderOptions();
        return quint8(o[1]) | quint8(o[2]) << 8;
    };

    type(seconds, QStringLiteral("5"));
    leave(seconds);
    type(minutes, QStringLiteral("75"));
    EXPECT_EQ(minutes->text(), QStringLiteral("75"));
    leave(minutes);
    EXPECT_EQ(minutes->text(), QStringLiteral("60"));
    ASSERT_TRUE(w.action("SetRecOptAction")->isEnabled());
    w.action("SetRecOptAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return interval() == 3605; }, WaitMs)) << interval();

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.idle(); }, WaitMs));
    type(seconds, QStringLiteral("99"));
    EXPECT_EQ(seconds->text(), QStringLiteral("99"));
    w.action("SetRecOptAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return interval() == 3659; }, WaitMs)) << interval();
    EXPECT_EQ(seconds->text(), QStringLiteral("59"));
    EXPECT_TRUE(w.messages.isEmpty());
}

// The limit fields show their value right-aligned, padded on the left with blanks to their
// width (7, the auto-calibration 10). However the user clears one, the blanks take no room from
// what is typed: the whole value goes in, and through "Set Limits" to the instrument.
TEST(LimitFields, AFieldClearedAnyWayTakesAWholeValueOfItsWidth)
{
    const testenv::LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
    enum class Clear { Backspace, Delete, SelectAll, PasteOverValue };
    // Channel 4 of the simulator: IR, exponent -2, range maximum 5.00; AL1 0.50, AL2 1.00,
    // STEL 1.50, TWA 0.50, auto-calibration 2.50.
    const struct
    {
        Clear clear;
        const char *field;
        const char *typed; // as many characters as the field is wide
        int offset;
        int mantissa;
    } cases[] = {
        { Clear::Backspace, "EditEc0Al1Val", "2.67500", 5, 268 },
        { Clear::Delete, "EditEC0Al2Val", "-2.6750", 7, -268 },
        { Clear::SelectAll, "EditEc0AlStelVal", "0.12500", 11, 12 },
        { Clear::PasteOverValue, "EditEc0AlTWAVal", "2.67500", 13, 268 },
        { Clear::Backspace, "EditEc0AcalGas", "4.98500001", 15, 499 },
    };
    SimOptions options;
    options.sensors = 8;
    Window w(Line::Direct, options);
    ASSERT_TRUE(w.login());
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form));
    w.showPage("SheetEC0");
    auto *list = w.child<QListWidget>("ListBox1");
    auto *button = w.child<QPushButton>("Button8");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        list->setCurrentRow(4);
        ASSERT_TRUE(list->currentItem()->text().startsWith(QStringLiteral("IR")));
        QLineEdit *edit = w.edit(c.field);
        const QString shown = edit->text();
        const QString value = shown.trimmed();
        ASSERT_EQ(shown, value.rightJustified(edit == w.edit("EditEc0AcalGas") ? 10 : 7));
        const int y = edit->height() / 2;
        // Where a click puts the cursor right before the visible value.
        edit->setCursorPosition(int(shown.size() - value.size()));
        const QPoint valueStart
            = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(1, 0);

        switch (c.clear) {
        case Clear::Backspace:
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, y));
            for (qsizetype i = 0; i < value.size(); ++i)
                QTest::keyClick(edit, Qt::Key_Backspace);
            break;
        case Clear::Delete:
            QTest::mouseClick(edit, Qt::LeftButton, {}, valueStart);
            ASSERT_EQ(edit->cursorPosition(), shown.size() - value.size());
            for (qsizetype i = 0; i < value.size(); ++i)
                QTest::keyClick(edit, Qt::Key_Delete);
            break;
        case Clear::SelectAll:
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, y));
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            break;
        case Clear::PasteOverValue:
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, y));
            for (qsizetype i = 0; i < value.size(); ++i)
                QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            ASSERT_EQ(edit->selectedText(), value);
            break;
        }
        ASSERT_TRUE(edit->hasFocus());
        if (c.clear == Clear::PasteOverValue) {
            QGuiApplication::clipboard()->setText(QLatin1String(c.typed));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, QLatin1String(c.typed));
        }
        // The field takes as many characters as it is wide, and no more.
        QTest::keyClick(edit, Qt::Key_9);
        EXPECT_EQ(edit->text().trimmed(), QLatin1String(c.typed));

        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_TRUE(button->isEnabled()) << w.messages.join(QLatin1Char('|')).toStdString();
        const qsizetype mark = w.instrument.requests().size();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.writesOf(ObjLimitSet, mark).size() == 1; }, WaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.idle(); }, WaitMs));
        const QByteArray sent = w.writesOf(ObjLimitSet, mark)[0].data;
        EXPECT_EQ(qint16(quint8(sent[c.offset]) | quint8(sent[c.offset + 1]) << 8), c.mantissa);
    }
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('|')).toStdString();
}

// What a short sensor record lacks hides; every other control of the page stands where it
// stands for a full record.
TEST(SensorPage, ControlsKeepTheirPlacesWhateverTheRecordLacks)
{
    auto places = [](quint16 firmware, bool showProdDate) {
        QMap<QString, QRect> out;
        SimOptions options;
        options.firmware = firmware;
        Window w(Line::Direct, options);
        EXPECT_TRUE(w.login(showProdDate));
        if (!w.form)
            return out;
        w.showPage("SheetEC0");
        QApplication::processEvents();
        QWidget *page = w.child<QWidget>("SheetEC0");
        for (QWidget *c : page->findChildren<QWidget *>()) {
            if (!c->objectName().isEmpty() && c->isVisible()
                && !c->objectName().startsWith(QLatin1String("qt_")))
                out.insert(c->objectName(), QRect(c->mapTo(page, QPoint(0, 0)), c->size()));
        }
        return out;
    };
    const QMap<QString, QRect> full = places(214, true);
    const QMap<QString, QRect> shortRecord = places(210, false);
    ASSERT_GT(shortRecord.size(), 10);
    EXPECT_GT(full.size(), shortRecord.size());
    for (auto it = shortRecord.cbegin(); it != shortRecord.cend(); ++it)
        EXPECT_EQ(full.value(it.key()), it.value()) << it.key().toStdString();
}

// Leaving a page whose field has the focus hands the focus on, and the sensor list may take it
// (and a current row with it) before the page is entered: the first sensor is still shown.
TEST(SensorPage, EnteredWhileAFieldHasTheFocusItShowsTheFirstSensor)
{
    Window w(Line::Direct);
    ASSERT_TRUE(w.login());
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form));
    w.edit("DvUser")->setFocus();
    ASSERT_TRUE(w.edit("DvUser")->hasFocus());
    w.showPage("SheetEC0");
    auto *list = w.child<QListWidget>("ListBox1");
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_FALSE(w.text("EditEc0Sn").trimmed().isEmpty());
}

// No reply is a warning, in the warning box.
TEST(DeviceMessages, ANoReplyComesInAWarningBox)
{
    SimFaults faults;
    faults.silent = true;
    faults.from = 2;
    SimDeviceWindow w(Line::Direct, Station, {}, faults);
    ASSERT_TRUE(w.started);
    ModalAnswerer answerer;
    w.form = new TVt52Form;
    w.form->show();
    w.action("LoginAction")->trigger();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].startsWith(QStringLiteral("No reply from Vt31!")));
    EXPECT_EQ(answerer.titles.value(0), QStringLiteral("Warning"));
    EXPECT_EQ(answerer.icons.value(0), QMessageBox::Warning);
    EXPECT_TRUE(w.waitGone(WaitMs));
}
