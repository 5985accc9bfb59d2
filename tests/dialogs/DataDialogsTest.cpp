// The session, information, scale, alias and progress dialogs: what each hands back, the
// checks and filters of their fields, and that Esc and the close box always mean Cancel.
#include "AliasNameDlg.h"
#include "DialogTestHelp.h"
#include "DlgInfo.h"
#include "InfoDlg.h"
#include "LocaleGuard.h"
#include "Named.h"
#include "QtPrint.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Settings.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using testenv::LocaleGuard;
using testenv::named;

// A plain function, so it can be handed to execAnswered as the action for the open dialog.
void pressEscape(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Escape);
}

// ---- Session selection ----------------------------------------------------------------------

class SessionSelTest : public ::testing::Test
{
protected:
    // Three sessions as start, stop and place with tabs between them. The third has an empty
    // place, and only the second is selected at first.
    void SetUp() override
    {
        dlg.setSessions({ "01.02.2024 10:00:00\t01.02.2024 11:00:00\tHall",
                            "02.02.2024 10:00:00\t02.02.2024 11:00:00\tYard",
                            "03.02.2024 10:00:00\t03.02.2024 11:00:00\t" },
            { false, true, false });
    }
    TSessionSelDlg dlg;
    ModalAnswerer answerer;
    // Refers into answerer and must therefore stay declared after it.
    QStringList &messages = answerer.messages;
};

TEST_F(SessionSelTest, OkNeedsOneSelectedSession)
{
    EXPECT_EQ(dlg.selection(), QList<bool>({ false, true, false }));
    // Takes away the one selection from SetUp, so OK has nothing to hand back.
    named<QListWidget>(&dlg, "SessionListBox")->item(1)->setSelected(false);
    dlg.OKBtnClick();
    EXPECT_EQ(messages, QStringList { SSelectOneSession });
    EXPECT_EQ(answerer.titles, QStringList { dlg.windowTitle() });
    EXPECT_EQ(answerer.icons.value(0), QMessageBox::Information);
    EXPECT_EQ(answerer.owners.value(0).data(), &dlg);
    // OK without a selection must leave the dialog open, so the result is still unset after the
    // message.
    EXPECT_EQ(dlg.result(), mrNone);
    // With one session selected the same button closes the dialog and adds no second message.
    named<QListWidget>(&dlg, "SessionListBox")->item(2)->setSelected(true);
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), mrOk);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(SessionSelTest, DoubleClickSelectsAndClosesWithOk)
{
    // Starts with nothing selected, so the session handed back can only come from the mouse.
    named<QListWidget>(&dlg, "SessionListBox")->clearSelection();
    const int result = execAnswered(dlg, [this](QWidget *) {
        QListWidget *list = named<QListWidget>(&dlg, "SessionListBox");
        const QPoint at = list->visualItemRect(list->item(2)).center();
        // The events go to the viewport, which is where a list takes its mouse input and what
        // visualItemRect measures from.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dlg.selection(), QList<bool>({ false, false, true }));
    EXPECT_TRUE(messages.isEmpty());
}

// SetUp leaves a session selected, so OK would succeed here. Esc and the close box must still give
// Cancel, and the last run shows that OK was possible all along.
TEST_F(SessionSelTest, EscapeAndCloseBoxGiveCancelThoughSessionsAreSelected)
{
    EXPECT_EQ(execAnswered(dlg, pressEscape), mrCancel);
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { w->close(); }), mrCancel);
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { named<QPushButton>(w, "OKBtn")->click(); }), mrOk);
}

// Sections 0 and 1, start and stop, are not allowed below 20 pixels: 5 and 19 both become 20,
// while 20 and 80 stay. Section 2, the place, has no such limit and keeps 5.
TEST_F(SessionSelTest, StartAndStopSectionsKeepTwentyPixels)
{
    const struct
    {
        int section, width, kept;
    } cases[] = { { 0, 5, 20 }, { 1, 19, 20 }, { 0, 20, 20 }, { 1, 80, 80 }, { 2, 5, 5 } };
    for (const auto &c : cases) {
        dlg.setSectionWidth(c.section, c.width);
        EXPECT_EQ(dlg.sectionWidth(c.section), c.kept) << c.section << " " << c.width;
    }
    // After the adjustment start and stop are equally wide, and wider than a time of day in the
    // list's font.
    dlg.AdjustHeader();
    EXPECT_EQ(dlg.sectionWidth(0), dlg.sectionWidth(1));
    EXPECT_GT(dlg.sectionWidth(0),
        named<QListWidget>(&dlg, "SessionListBox")->fontMetrics().horizontalAdvance("00:00:00"));
}

// The result has three parts in every case. Missing ones are empty, and a third tab stays inside
// the place, so "c\td" is not cut.
TEST(SessionLine, SplitsAtTheFirstTwoTabs)
{
    const struct
    {
        const char *line;
        QStringList parts;
    } cases[] = {
        { "a\tb\tc", { "a", "b", "c" } },
        { "a\tb\tc\td", { "a", "b", "c\td" } },
        { "a\tb", { "a", "b", "" } },
        { "whole", { "whole", "", "" } },
        { "\t\t", { "", "", "" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSessionSelDlg::splitSessionLine(c.line), c.parts) << c.line;
}

// The arguments are slot, left edge, slot width, text width and the width of a blank. A start or
// stop text that is too wide begins at left + width - text: 0 + 36 - 100 = -64 and 36 + 42 - 100 =
// -22. The place begins at left plus one blank, 78 + 4 = 82.
TEST(SessionLine, OverlongStartAndStopShowTheirRightEnds)
{
    const struct
    {
        int slot, left, width, text, x;
    } cases[] = {
        { 0, 0, 36, 30, 0 }, // fits: from the left edge
        { 0, 0, 36, 36, 0 }, // exactly as wide: right-aligned, which is the left edge too
        { 0, 0, 36, 100, -64 }, // too wide: its end at the right edge
        { 1, 36, 42, 100, -22 }, { 1, 36, 42, 10, 36 },
        { 2, 78, 35, 500, 82 }, // place: one blank in, however long
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSessionSelDlg::partLeft(c.slot, c.left, c.width, c.text, 4), c.x)
            << c.slot << " " << c.text;
}

TEST_F(SessionSelTest, PaintsTheEndOfAnOverlongStartText)
{
    // A narrow start slot: the start text's last characters must be inked near the slot's
    // right edge, and nothing of it spills into the stop slot.
    dlg.setSessions({ "2024-02-01 10:00:00WWWW\t\t" }, { false });
    // Both slots are set to 60 pixels, so the start text is too wide for its slot and the stop
    // slot covers pixels 60 to 120 of the item.
    dlg.setSectionWidth(0, 60);
    dlg.setSectionWidth(1, 60);
    dlg.resize(400, 200);
    dlg.show();
    QListWidget *list = named<QListWidget>(&dlg, "SessionListBox");
    const QRect item = list->visualItemRect(list->item(0));
    const QImage image = list->viewport()->grab().toImage();
    // Tells whether a dark pixel lies in the columns from x0 up to but not including x1, over the
    // height of the item. The session is not selected, so no highlight colour gets in the way.
    auto inked = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = item.top(); y <= item.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // The last 15 pixels of the start slot must hold the end of the text. The stop text is empty,
    // so ink in the stop slot could only have spilled over from the start. The check begins two
    // pixels behind the border.
    EXPECT_TRUE(inked(item.left() + 45, item.left() + 60));
    EXPECT_FALSE(inked(item.left() + 62, item.left() + 120));
    dlg.hide();
}

// ---- Device information ------------------------------------------------------------------

QStringList sensorLines(const QString &tag, bool lim2, bool prodDate)
{
    // Builds the lines of one sensor as the tag followed by the line's number, such as a0, a1, a2,
    // so that a field shows which line it was filled from.
    QStringList lines;
    for (int k = 0; k < TDlgInfo::LinesPerSensor; ++k)
        lines.append(tag + QString::number(k));
    if (!lim2)
        lines[5] = "disable";
    if (!prodDate)
        lines[10] = "disable";
    return lines;
}

TEST(DlgInfoTest, SensorLinesGoToTheirFieldsAndMissingOnesHide)
{
    TDlgInfo dlg;
    // Device texts are shown in capitals, and the umlaut has to be converted as well.
    dlg.setDeviceTexts({ "ab12", "Müller", "sn7", "v1.2", "english" });
    EXPECT_EQ(dlg.deviceText(1), "MÜLLER");
    EXPECT_EQ(dlg.deviceText(4), "ENGLISH");

    // The lines of all sensors form one list, sensor after sensor, so the second sensor starts at
    // LinesPerSensor. The first sensor lacks its second limit and the other one its production
    // date.
    dlg.SetInfo({ "CO", "H2S" }, sensorLines("a", false, true) + sensorLines("b", true, false));
    dlg.show();
    // Opening shows the first sensor on both pages.
    EXPECT_EQ(named<QListWidget>(&dlg, "ChnSelectBox2")->currentRow(), 0);
    // The position in this table is the number of the sensor line the field shows, so the order
    // must not change.
    const char *fields[] = { "FeGas", "FeMas", "FeFrom", "FeTo", "FeLim1", "FeLim2", "FeLim3",
        "FeMkTyp", "FeMKSn", "FeMkEmp", "FeProdDate", "FeCalDate", "FeLimStel", "FeLimTwa" };
    for (int k = 0; k < 14; ++k) {
        if (k != 5) {
            EXPECT_EQ(named<QLineEdit>(&dlg, fields[k])->text(), "a" + QString::number(k));
        }
    }
    // isHidden asks about the field itself. isVisible would also be false for a field that is
    // merely on a page not in front.
    EXPECT_TRUE(named<QLineEdit>(&dlg, "FeLim2")->isHidden());
    EXPECT_TRUE(named<QLabel>(&dlg, "LaLim2")->isHidden());
    EXPECT_FALSE(named<QLineEdit>(&dlg, "FeProdDate")->isHidden());

    // The second list leads; the first follows, and the hidden pair comes back.
    named<QListWidget>(&dlg, "ChnSelectBox2")->setCurrentRow(1);
    EXPECT_EQ(named<QListWidget>(&dlg, "ChnSelectBox1")->currentRow(), 1);
    EXPECT_EQ(named<QLineEdit>(&dlg, "FeGas")->text(), "b0");
    EXPECT_FALSE(named<QLineEdit>(&dlg, "FeLim2")->isHidden());
    EXPECT_FALSE(named<QLabel>(&dlg, "LaLim2")->isHidden());
    EXPECT_TRUE(named<QLineEdit>(&dlg, "FeProdDate")->isHidden());
    EXPECT_TRUE(named<QLabel>(&dlg, "LaProdDate")->isHidden());
    // Only the production date's own pair may disappear; the caption of the calibration date
    // stays.
    EXPECT_FALSE(named<QLabel>(&dlg, "LaCalDate")->isHidden());

    // A sensor without its full 14 lines, or none chosen, shows nothing of the one before.
    dlg.SetInfo({ "CO", "O2" }, sensorLines("c", true, false) + QStringList { "x", "y" });
    for (int index : { 1, -1 }) {
        // Fills the fields from the first sensor again before each case, so that they have
        // something to lose. That sensor also hides the production date, which must come back
        // along with the empty fields.
        dlg.ShowChannel(0);
        EXPECT_EQ(named<QLineEdit>(&dlg, "FeGas")->text(), "c0");
        dlg.ShowChannel(index);
        for (const char *field : fields) {
            EXPECT_EQ(named<QLineEdit>(&dlg, field)->text(), "") << field << " " << index;
            EXPECT_FALSE(named<QLineEdit>(&dlg, field)->isHidden()) << field << " " << index;
        }
        EXPECT_FALSE(named<QLabel>(&dlg, "LaProdDate")->isHidden());
    }
    // The dialog was opened with show, so it is hidden before it is run as a modal one.
    dlg.hide();
    EXPECT_EQ(execAnswered(dlg, pressEscape), mrCancel);
}

// The room a line edit has for its text, as it paints it: the contents inside its frame, less
// its text margins and its own two pixels on each side.
int textRoom(const QLineEdit *edit)
{
    // The option is filled by hand because QLineEdit's own initStyleOption is protected. It has to
    // describe the frame as the line edit does, or the style gives another contents rectangle.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    return contents.width() - 2 * 2;
}

// Every label and field of the page shown whole; where each stands, by name.
QMap<QString, QRect> checkPage(QWidget *page)
{
    QMap<QString, QRect> places;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        // The ampersand only marks the shortcut letter and takes no room on the screen, so it is
        // left out of the measured text.
        const QString text = QString(label->text()).remove(QLatin1Char('&'));
        if (label->isVisible()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
                << text.toStdString();
        }
        // Hidden labels are recorded too, because the caller wants to see that their place is
        // kept. The caption is the key, so two equal captions on one page would overwrite each
        // other.
        places[text] = label->geometry();
    }
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        // Only a visible field has to show its text whole; the place of a hidden one is still
        // noted.
        if (edit->isVisible()) {
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), textRoom(edit))
                << edit->objectName().toStdString() << " " << edit->text().toStdString();
        }
        places[edit->objectName()] = edit->geometry();
    }
    return places;
}

// A sensor that lacks alarm 2, STEL, TWA and its production date leaves their places empty: the
// fields below stay where they were. Long texts (the dates in the locale's long form) and every
// caption are shown whole.
TEST(DlgInfoTest, FieldsKeepTheirPlacesAndTextsFit)
{
    TDlgInfo dlg;
    dlg.setDeviceTexts({ "KII-2024-0815", "Maximilian Mustermann", "00471123", "2.13", "Deutsch" });
    QStringList full = sensorLines("a", true, true);
    full[10] = "Wednesday, September 27, 2023";
    full[11] = "Saturday, December 30, 2023";
    full[8] = "4711";
    QStringList lacking = sensorLines("b", false, false);
    lacking[11] = "Monday, May 20, 2024";
    lacking[12] = "disable";
    lacking[13] = "disable";
    dlg.SetInfo({ "CO", "H2S" }, full + lacking);
    dlg.show();
    // Sizes are only final once the window is on the screen, and the measurements below depend on
    // them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto *pages = named<QTabWidget>(&dlg, "TabbedNotebook1");
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        dlg.setCurrentPage(page);
        named<QListWidget>(&dlg, "ChnSelectBox1")->setCurrentRow(0);
        // Lets pending layout work finish, because a rectangle read too early could still be the
        // old one.
        QApplication::processEvents();
        const QMap<QString, QRect> first = checkPage(pages->currentWidget());
        named<QListWidget>(&dlg, "ChnSelectBox1")->setCurrentRow(1);
        QApplication::processEvents();
        // Compares the place of every label and field with those of the complete sensor. A layout
        // that closes up over hidden fields would move the ones below and fail here.
        EXPECT_EQ(checkPage(pages->currentWidget()), first);
    }
    // The loop ends on the second sensor, so its missing fields must still be hidden. This shows
    // that the comparison really had gaps in it.
    EXPECT_TRUE(named<QLineEdit>(&dlg, "FeProdDate")->isHidden());
    EXPECT_TRUE(named<QLabel>(&dlg, "LaLimStel")->isHidden());
    dlg.hide();
}

// A file with sensors, then one without: File > Information shows the second file's empty
// channel list beside empty fields, and the date fields keep room for the widest date of the
// locale's long form, whichever file filled them.
TEST(DlgInfoTest, AFileWithoutSensorsShowsEmptyFieldsAndDatesFitWhole)
{
    const char *fields[] = { "FeGas", "FeMas", "FeFrom", "FeTo", "FeLim1", "FeLim2", "FeLim3",
        "FeMkTyp", "FeMKSn", "FeMkEmp", "FeProdDate", "FeCalDate", "FeLimStel", "FeLimTwa" };
    for (const char *name : { "en_US", "de_DE", "fr_FR" }) {
        SCOPED_TRACE(name);
        // Declared before the dialog, so the dialog is both built and destroyed under this locale.
        LocaleGuard locale { QLocale(QString::fromLatin1(name)) };
        TDlgInfo dlg;
        QStringList lines = sensorLines("a", true, true);
        // Formatted with the default locale, which the guard has just set, so these are long dates
        // in the language under test.
        lines[10] = QLocale().toString(QDate(2024, 5, 1), QLocale::LongFormat);
        lines[11] = QLocale().toString(QDate(2024, 1, 9), QLocale::LongFormat);
        // The same dialog gets a sensor first and none afterwards, so text left over from the
        // first file would be seen.
        for (const QStringList &names : { QStringList { "CO" }, QStringList() }) {
            dlg.SetInfo(names, names.isEmpty() ? QStringList() : lines);
            // The date fields are measured on this page, so it has to be in front when the window
            // opens.
            dlg.setCurrentPage(2);
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            QApplication::processEvents();
            EXPECT_EQ(named<QListWidget>(&dlg, "ChnSelectBox2")->count(), names.size());
            if (names.isEmpty()) {
                for (const char *field : fields)
                    EXPECT_EQ(named<QLineEdit>(&dlg, field)->text(), "") << field;
            } else {
                EXPECT_EQ(named<QLineEdit>(&dlg, "FeCalDate")->text(), lines[11]);
            }
            // Every day of a leap year: each weekday with each month and day.
            int widest = 0;
            const QFontMetrics metrics = named<QLineEdit>(&dlg, "FeCalDate")->fontMetrics();
            // 2024 has 366 days, and the loop ends when the year changes. The widest day depends
            // on the language and the font, so it is searched for and not assumed.
            for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1))
                widest = std::max(widest,
                    metrics.horizontalAdvance(QLocale().toString(day, QLocale::LongFormat)));
            // The room must suffice even while the fields are empty, so it cannot depend on the
            // text that happens to be shown.
            for (const char *date : { "FeCalDate", "FeProdDate" })
                EXPECT_LE(widest, textRoom(named<QLineEdit>(&dlg, date))) << date;
            // The places returned are not needed here. The call is made for its checks that
            // captions and texts fit.
            checkPage(named<QTabWidget>(&dlg, "TabbedNotebook1")->currentWidget());
            dlg.hide();
        }
    }
}

// ---- Column scale ------------------------------------------------------------------------

TEST(ScaleDlgTest, KeyFilterOfFactorAndOffset)
{
    // A small e becomes a capital E, and signs, digits, point and comma pass. Other letters and
    // blanks are dropped, and Backspace does nothing. Delete and the cursor keys work.
    const struct
    {
        const char *start;
        QList<Qt::Key> keys;
        const char *typed;
        const char *result;
    } cases[] = {
        { "", {}, "1,5e3", "1,5E3" },
        { "", {}, "+-.0123456789E", "+-.0123456789E" },
        { "12", {}, "x", "12" },
        { "12", {}, "a b", "12" },
        { "12", { Qt::Key_Backspace }, "", "12" },
        { "12", { Qt::Key_Left, Qt::Key_Delete }, "", "1" },
        { "12", { Qt::Key_Home }, "-", "-12" },
    };
    TScaleDlg dlg;
    for (const char *name : { "EFaktor", "EOffset" }) {
        QLineEdit *edit = named<QLineEdit>(&dlg, name);
        for (const auto &c : cases) {
            // setText leaves the cursor at the end. Left and Delete therefore remove the 2 of
            // "12", and a minus typed after Home lands in front.
            edit->setText(c.start);
            for (Qt::Key key : c.keys)
                QTest::keyClick(edit, key);
            QTest::keyClicks(edit, c.typed);
            EXPECT_EQ(edit->text(), c.result) << name << " '" << c.start << "' '" << c.typed;
        }
    }
}

// Delete is decided by its key, not by the DEL character X11 gives it: it deletes. A paste or
// a drop goes through the same filter as typing; Backspace still does nothing.
TEST(ScaleDlgTest, DeleteDeletesAndPastedTextIsFilteredAsTyped)
{
    TScaleDlg dlg;
    for (const char *name : { "EFaktor", "EOffset" }) {
        SCOPED_TRACE(name);
        QLineEdit *edit = named<QLineEdit>(&dlg, name);
        edit->setText(QStringLiteral("12"));
        // With the cursor in front, Delete must take the 1 and leave "2".
        edit->setCursorPosition(0);
        // The event is built by hand so that it carries the DEL character as its text, which a
        // filter looking at the text alone would throw away.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        QApplication::sendEvent(edit, &del);
        EXPECT_EQ(edit->text(), QStringLiteral("2"));

        edit->selectAll();
        // Digits, comma and e pass, with the e made a capital. The blank, x, # and abc are
        // dropped, which leaves "1,5E3".
        QGuiApplication::clipboard()->setText(QStringLiteral("1,5e3 x#abc"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("1,5E3"));

        QMimeData mime;
        // The line break, the accented letter and the blank are dropped. What remains is cut at 15
        // characters: the seven of "-2.5E-1" and the first eight digits after it.
        mime.setText(QStringLiteral("-2.5e-1\n\u00e9 123456789012"));
        edit->clear();
        // A drop is preceded by a drag entering the field, so both events are sent in that order.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        EXPECT_EQ(edit->text(), QStringLiteral("-2.5E-112345678"));

        // Nothing may change here, although the text is full and the cursor is in the field.
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), QStringLiteral("-2.5E-112345678"));
    }
}

// The button replaces the factor by 1 divided by it, so 4 gives 0.25. Zero, an empty field and
// text that is no number stay as they are. The number is read and written in the current locale,
// so the comma works in German and is refused in English.
TEST(ScaleDlgTest, ReciprocalOfTheFactor)
{
    const struct
    {
        QLocale::Language language;
        const char *factor;
        const char *result;
    } cases[] = {
        { QLocale::English, "4", "0.25" },
        { QLocale::English, "0.5", "2" },
        { QLocale::English, "-8", "-0.125" },
        { QLocale::English, "0", "0" },
        { QLocale::English, "", "" },
        { QLocale::English, "E", "E" },
        { QLocale::English, "1,5", "1,5" },
        { QLocale::German, "4", "0,25" },
        { QLocale::German, "0,5", "2" },
    };
    TScaleDlg dlg;
    QLineEdit *factor = named<QLineEdit>(&dlg, "EFaktor");
    for (const auto &c : cases) {
        // The locale changes while the dialog already exists, so the button has to ask for it when
        // it is clicked and must not remember an earlier one.
        LocaleGuard guard { QLocale(c.language) };
        factor->setText(c.factor);
        named<QPushButton>(&dlg, "Button1")->click();
        EXPECT_EQ(factor->text(), c.result) << c.factor;
    }
}

TEST(ScaleDlgTest, ValuesRoundTripAndTheThreeResults)
{
    TScaleDlg dlg;
    dlg.setUnitList({ "ppm", "%Vol", "mg/m3" });
    // The decimals come before the unit index, so this is three decimals and the last of the three
    // units.
    const TScaleValues values { "PUMP", 3, 2, "1.5", "-2" };
    dlg.setValues(values);
    EXPECT_EQ(dlg.values(), values);
    // The alias is only shown here and cannot be edited in this dialog.
    EXPECT_FALSE(named<QLineEdit>(&dlg, "EAliasName")->isEnabled());
    // Twelve decimals are cut to 9, the highest allowed. The units have indexes 0 to 2, so 3
    // points past the end and leaves none selected, which reads back as -1.
    dlg.setValues({ "", 12, 3, "", "" });
    EXPECT_EQ(dlg.values().UnitIndex, -1);
    EXPECT_EQ(dlg.values().Decimals, 9);
    // A new list must end up with a valid selection even though none was selected before.
    dlg.setUnitList({ "ppm" });
    EXPECT_EQ(dlg.values().UnitIndex, 0);

    // The third button closes with mrNo, so the caller can tell it apart from both OK and Cancel.
    const struct
    {
        const char *button;
        int result;
    } cases[] = { { "OKBtn", mrOk }, { "CancelBtn", mrCancel }, { "Default", mrNo } };
    for (const auto &c : cases)
        EXPECT_EQ(execAnswered(dlg, [&c](QWidget *w) { named<QPushButton>(w, c.button)->click(); }),
            c.result)
            << c.button;
    EXPECT_EQ(execAnswered(dlg, pressEscape), mrCancel);
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { w->close(); }), mrCancel);
}

// ---- Alias names -------------------------------------------------------------------------

TEST(AliasMask, TranslatesToAnInputMask)
{
    // Case by case: a, c and l become n, x and a, the optional characters of Qt, while L and C
    // become the required A and X. The digits swap, 0 to 9 and 9 to 0. A leading ! is dropped, <>
    // becomes Qt's !, and an underscore becomes an escaped blank. A plain b is escaped because Qt
    // gives it a meaning. The blank character is a space unless the mask names one, and an empty
    // mask stays empty.
    const struct
    {
        const char *mask;
        const char *input;
    } cases[] = {
        { ">aaaaaaaaaaaaaaa", ">nnnnnnnnnnnnnnn; " },
        { "!>LL-00;0;_", ">AA-99;_" },
        { "<>cc", "!xx; " },
        { "<ll", "<aa; " },
        { "\\A9", "\\A0; " },
        { "CC_#", "XX\\ #; " },
        { "a.b", "n.\\b; " },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(qtInputMask(c.mask), c.input) << c.mask;
}

class AliasDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are shared between tests, so they are put back both before and after each one.
        resetSettingsToDefaults();
        dlg.setChannels({ "DEV-001-000", "DEV-002-000", "DEV-003-000" }, { "CO-2", "", "TOX" });
    }
    void TearDown() override { resetSettingsToDefaults(); }
    TAliasNameDlg dlg;
};

TEST_F(AliasDlgTest, ChannelsRoundTripAndIdentifiersStayFixed)
{
    // Three channels and the heading make four rows. The grid itself counts from 0 without the
    // heading, so its row 0 is the first channel.
    EXPECT_EQ(dlg.RowCount(), 4);
    EXPECT_EQ(dlg.aliases(), QStringList({ "CO-2", "", "TOX" }));
    QTableWidget *grid = named<QTableWidget>(&dlg, "StringGrid1");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Device");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Aliasname");
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    // The cursor starts on the first alias, so a user can type at once without touching the fixed
    // device column.
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    // A column is as wide as fifteen capital W in the grid's font.
    EXPECT_EQ(grid->horizontalHeader()->defaultSectionSize(),
        QFontMetrics(grid->font()).horizontalAdvance(QString(15, 'W')));
}

TEST_F(AliasDlgTest, TypedTextUnderTheMaskCountsOnOkThoughTheEditorIsOpen)
{
    QTableWidget *grid = named<QTableWidget>(&dlg, "StringGrid1");
    const int result = execAnswered(dlg, [grid](QWidget *w) {
        // Through the first row without typing, then into the second.
        grid->setCurrentCell(1, 1);
        grid->edit(grid->currentIndex());
        auto *editor = grid->findChild<QLineEdit *>();
        if (editor) {
            QTest::keyClicks(editor, "so2-x");
            // Return goes to the dialog and not to the editor, so the editor is still open when OK
            // is pressed. OK has to take over its text first, or "SO2X" would be lost.
            QTest::keyClick(w, Qt::Key_Return);
        }
    });
    EXPECT_EQ(result, mrOk);
    // Upper case, letters and digits only; the alias only passed through keeps its hyphen.
    EXPECT_EQ(dlg.aliases(), QStringList({ "CO-2", "SO2X", "TOX" }));
}

TEST_F(AliasDlgTest, ClearEmptiesEveryAliasAndClosesWithOk)
{
    QTableWidget *grid = named<QTableWidget>(&dlg, "StringGrid1");
    // Opens an editor on the first alias and leaves text in it. The button must discard that text,
    // otherwise "NEW" would be written back after the clearing.
    grid->edit(grid->currentIndex());
    if (auto *editor = grid->findChild<QLineEdit *>())
        QTest::keyClicks(editor, "NEW");
    EXPECT_EQ(
        execAnswered(dlg, [](QWidget *w) { named<QPushButton>(w, "BitBtn3")->click(); }), mrOk);
    EXPECT_EQ(dlg.aliases(), QStringList({ "", "", "" }));
    // The earlier OK must not carry over into this run.
    EXPECT_EQ(execAnswered(dlg, pressEscape), mrCancel);
}

// ---- Progress box ------------------------------------------------------------------------

TEST(InfoDlgTest, ShowsItsTextsAndIgnoresEscape)
{
    TInfoDlg box;
    box.setAppName("Zel Interface Software");
    box.setInfo("Print: a.gdf Page: 2");
    box.show();
    // The box must not block the rest of the program while work goes on behind it.
    EXPECT_FALSE(box.isModal());
    QTest::keyClick(&box, Qt::Key_Escape);
    // A QDialog normally closes on Esc, so the box has to swallow the key to stay open.
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.info(), "Print: a.gdf Page: 2");
    const auto *logo = box.findChild<QLabel *>("Logo1");
    // The checks below use the pointer, so the test stops here if there is no logo.
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(55, 60));
    // The size alone would also be right for an empty label, so the picture itself is checked as
    // well.
    EXPECT_FALSE(logo->pixmap().isNull());
    box.hide();
}

} // namespace
