// The curve dialogs: the line-properties dialog keeps every entry of CurveParams within the
// ranges of its controls, edits only the selected curve, refuses manual limits the graph could
// not use; the selection dialog hands the selection back as flags; the colour grid reports the
// chosen cell.
#include "ColorGrid.h"
#include "DialogTestHelp.h"
#include "Dlgkpar.h"
#include "Dlgksel.h"
#include "Named.h"
#include "QtPrint.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testenv::named;

// Arguments follow the member order of TLinedat, which is filled here by position, so a member
// added or moved there shifts these values. The limits stay null strings when a case leaves them
// out, and Qt compares those equal to empty ones.
TLinedat line(int color, int typ, int mode, int symbol, int width, const QString &min = {},
    const QString &max = {})
{
    return TLinedat { color, typ, mode, symbol, width, min, max };
}

class LinePropertiesTest : public ::testing::Test
{
protected:
    // Finds a control of the dialog by object name and type, so renaming a control breaks the
    // tests that use it.
    template <class T>
    T *child(const char *name)
    {
        return named<T>(&dlg, QLatin1String(name));
    }
    TLinePropertiesDlg dlg;
    ModalAnswerer answerer;
    // A reference into answerer, so it has to be declared after it. Boxes answered later in a test
    // show up here without another call.
    QStringList &messages = answerer.messages;
};

struct ClampCase
{
    // in is what gets loaded and out is what must stand in CurveParams afterwards. The two are
    // equal where the entry is already within range.
    TLinedat in;
    TLinedat out;
};

// The color keeps its low four bits (17 gives 1, -1 gives 15) and the width its low eight (300
// gives 44, 256 gives 0). Line types -1 and 3 fall back to 0. Symbols are held within 1 to 6, so 0
// and -3 give 1 and 7 gives 6.
TEST_F(LinePropertiesTest, LoadingBringsEveryEntryIntoTheControlsRanges)
{
    // A scale mode the dialog does not offer stays as it is (no item shows it).
    const ClampCase cases[] = {
        { line(3, 1, 1, 4, 7, "1", "2"), line(3, 1, 1, 4, 7, "1", "2") },
        { line(17, 3, 3, 0, 300), line(1, 0, 3, 1, 44) },
        { line(-1, -1, 4, 7, 256), line(15, 0, 4, 6, 0) },
        { line(16, 2, 5, -3, 255), line(0, 2, 5, 1, 255) },
        { line(5, 2, 2, 2, 1, "0", "9"), line(5, 2, 2, 2, 1, "0", "9") },
    };
    for (const ClampCase &c : cases) {
        // The entry is loaded after a curve that already shows the clamped values, so no
        // control changes and the entry must still be brought into range.
        dlg.setCurves({ "A", "B" }, { c.out, c.in });
        dlg.selectCurve(1);
        // CurveParams is the dialog's working copy, so the corrected entry must be there and not
        // just on the controls. The curve loaded before it must come through unchanged.
        EXPECT_EQ(CurveParams[1], c.out) << c.in.Color << " " << c.in.SymbolTyp;
        EXPECT_EQ(CurveParams[0], c.out);
        EXPECT_EQ(dlg.GetColor(), c.out.Color);
        EXPECT_EQ(dlg.GetLineTyp(), c.out.LineTyp);
        // With no item checked the getter gives -1, which is expected here for modes 3, 4 and 5,
        // while CurveParams still holds the real mode. A negative mode in the table would need a
        // lower bound in this test too.
        EXPECT_EQ(dlg.GetScaleMode(), c.out.ScaleMode <= 2 ? c.out.ScaleMode : -1);
        EXPECT_EQ(dlg.GetSymbolTyp(), c.out.SymbolTyp);
        EXPECT_EQ(dlg.GetLineWidth(), c.out.LineWidth);
    }
}

TEST_F(LinePropertiesTest, SymbolZeroShowsSymbolOneDown)
{
    // Curve A starts with symbol 5, so the change to B has a pressed button to release. B's 0 has
    // no button of its own and must become 1.
    dlg.setCurves({ "A", "B" }, { line(0, 0, 0, 5, 1), line(0, 0, 0, 0, 1) });
    EXPECT_TRUE(child<QToolButton>("Sym5Btn")->isChecked());
    dlg.selectCurve(1);
    EXPECT_TRUE(child<QToolButton>("Sym1Btn")->isChecked());
    EXPECT_FALSE(child<QToolButton>("Sym5Btn")->isChecked());
    EXPECT_EQ(CurveParams[1].SymbolTyp, 1);
    EXPECT_EQ(CurveParams[0].SymbolTyp, 5);
}

// Draws the icon of every symbol button in normal and disabled state. Both must show something,
// but only the normal pictures are compared with one another.
TEST_F(LinePropertiesTest, SymbolButtonsShowSixDifferentPictures)
{
    QList<QImage> pictures;
    for (int n = 1; n <= TLinePropertiesDlg::SymbolCount; ++n) {
        // The byte array made by toLatin1 is a temporary that lives until the end of this
        // statement, which is long enough for the lookup by name.
        auto *button = child<QToolButton>(QStringLiteral("Sym%1Btn").arg(n).toLatin1());
        for (QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
            const QImage picture = button->icon().pixmap(button->iconSize(), mode).toImage();
            // One pixel that is not fully transparent is enough, and finding it ends both loops.
            bool inked = false;
            for (int y = 0; y < picture.height() && !inked; ++y)
                for (int x = 0; x < picture.width() && !inked; ++x)
                    inked = qAlpha(picture.pixel(x, y)) > 0;
            EXPECT_TRUE(inked) << n << " " << mode;
            if (mode == QIcon::Normal) {
                EXPECT_FALSE(pictures.contains(picture)) << n;
                pictures.append(picture);
            }
        }
    }
}

// Changes B through five controls, one member each. The scale mode and the lower limit are left
// alone and must keep their loaded values, 2 and "1".
TEST_F(LinePropertiesTest, ControlsEditOnlyTheSelectedCurve)
{
    // Kept as a copy, so that A can be compared as a whole after the edits to B.
    const TLinedat first = line(2, 0, 0, 1, 3, "0", "10");
    dlg.setCurves({ "A", "B" }, { first, line(4, 1, 2, 2, 5, "1", "9") });
    dlg.selectCurve(1);
    QTest::mouseClick(child<QToolButton>("Sym6Btn"), Qt::LeftButton);
    ColorGrid *grid = child<ColorGrid>("ColorGrid1");
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(9).center());
    // The position in findChildren stands for the line type, so the third button gives 2. This
    // relies on the radio buttons being created in the order of their values.
    child<QGroupBox>("LineTypGrp")->findChildren<QRadioButton *>().at(2)->click();
    child<QSpinBox>("fLineWidth")->setValue(12);
    child<QLineEdit>("fScaleMax")->setText("99");
    EXPECT_EQ(CurveParams[1], line(9, 2, 2, 6, 12, "1", "99"));
    EXPECT_EQ(CurveParams[0], first);
}

TEST_F(LinePropertiesTest, ManualModeAloneEnablesTheLimitFields)
{
    dlg.setCurves({ "A" }, { line(0, 0, 2, 1, 1, "5", "50") });
    QLineEdit *min = child<QLineEdit>("fScaleMin");
    QLineEdit *max = child<QLineEdit>("fScaleMax");
    // Counts the enabled labels whose buddy is one of the limit fields. A caption has to go grey
    // together with its field, so the count is 2 in manual mode and 0 otherwise.
    auto labels = [&] {
        int enabled = 0;
        for (QLabel *label : dlg.findChildren<QLabel *>())
            if (label->buddy() == min || label->buddy() == max)
                enabled += label->isEnabled() ? 1 : 0;
        return enabled;
    };
    EXPECT_TRUE(min->isEnabled() && max->isEnabled());
    EXPECT_EQ(labels(), 2);
    // Leaving manual mode only disables the limits. Their text and the stored value stay, so a
    // user who returns to manual mode finds 5 and 50 again.
    for (int mode : { 0, 1 }) {
        dlg.findChild<QGroupBox *>("ScalGrp")->findChildren<QRadioButton *>().at(mode)->click();
        EXPECT_FALSE(min->isEnabled() || max->isEnabled()) << mode;
        EXPECT_EQ(labels(), 0);
        EXPECT_EQ(min->text(), "5");
        EXPECT_EQ(CurveParams[0].ScaleMode, mode);
        EXPECT_EQ(CurveParams[0].ScaleMax, "50");
    }
}

// Only a damaged or foreign file holds a scale mode the dialog does not offer: the dialog shows
// no item for it, keeps it and the limits through OK, until the user picks a mode.
TEST_F(LinePropertiesTest, ModesTheDialogDoesNotOfferStayUntilOneIsChosen)
{
    QLineEdit *min = child<QLineEdit>("fScaleMin");
    auto items = child<QGroupBox>("ScalGrp")->findChildren<QRadioButton *>();
    // items[1] and items[2] are used below, so the test stops here if the group holds another
    // number of buttons.
    ASSERT_EQ(items.size(), 3);
    for (int mode : { -1, 3, 7, -2, 6 }) {
        SCOPED_TRACE(mode);
        const TLinedat odd = line(1, 0, mode, 1, 1, "30.0", "420.0");
        // Curve A is in manual mode, so its item is checked and its limit fields are enabled
        // before the odd curve is selected. Anything left over from A would show.
        dlg.setCurves({ "A", "B" }, { line(0, 0, 2, 1, 1, "5", "50"), odd });
        dlg.selectCurve(1);
        for (QRadioButton *item : items)
            EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
        EXPECT_FALSE(min->isEnabled());
        dlg.selectCurve(0);
        EXPECT_TRUE(items[2]->isChecked());
        // Leaving the odd curve and coming back must not write the missing selection into it, so
        // the whole entry is compared with the one loaded.
        dlg.selectCurve(1);
        EXPECT_EQ(CurveParams[1], odd);
        // These limits are two different numbers, so OK has nothing to complain about and must
        // hand the mode back as it was loaded.
        EXPECT_EQ(execAnswered(
                      dlg, [](QWidget *w) { named<QPushButton>(w, "OKBtn")->click(); }, &answerer),
            mrOk);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(dlg.curves().value(1), odd);
        // A chosen item is the curve's mode from then on.
        items[1]->click();
        EXPECT_EQ(CurveParams[1].ScaleMode, 1);
    }
}

TEST_F(LinePropertiesTest, CaptionCarriesTheSelectedCurveOnce)
{
    // setCurves selects the first curve by itself, so the caption is right without a call to
    // selectCurve.
    dlg.setCurves({ "CO ppm", "H2S ppm", "O2 %Vol" }, QList<TLinedat>(3));
    EXPECT_EQ(dlg.windowTitle(), "Line properties (CO ppm)");
    dlg.selectCurve(2);
    // A second change must replace the name in brackets rather than add another one behind it.
    dlg.selectCurve(1);
    EXPECT_EQ(dlg.windowTitle(), "Line properties (H2S ppm)");
    dlg.setCurves({ "X" }, QList<TLinedat>(1));
    EXPECT_EQ(dlg.windowTitle(), "Line properties (X)");
}

// The order of the limits does not matter, so 300 to 200 passes, and blanks around a number are
// ignored. Equal limits, text that is no number, infinity and a thousands separator are refused.
// Modes 0 and 1 do not use the limits, so anything passes there.
TEST(LimitCheck, ManualModeNeedsTwoDifferentNumbers)
{
    const struct
    {
        int mode;
        const char *min, *max;
        bool ok;
    } cases[] = {
        { 2, "0", "100", true },
        { 2, "300", "200", true },
        { 2, " -1.5 ", "1e3", true },
        { 2, "5", "5", false },
        { 2, "abc", "5", false },
        { 2, "", "5", false },
        { 2, "1", "inf", false },
        { 2, "1", "1,000", false },
        { 0, "abc", "", true },
        { 1, "5", "5", true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(limitsAcceptable(line(0, 0, c.mode, 1, 1, c.min, c.max)), c.ok)
            << c.mode << " '" << c.min << "' '" << c.max << "'";
}

TEST_F(LinePropertiesTest, OkStaysOnTheCurveWithUnusableLimits)
{
    // B's limits are not numbers, but its mode is 0 and OK must pass over it. C has manual mode
    // with 7 and 7, so the dialog has to move from A to C, which is index 2.
    dlg.setCurves({ "A", "B", "C" },
        { line(0, 0, 2, 1, 1, "0", "1"), line(0, 0, 0, 1, 1, "x", "x"),
            line(0, 0, 2, 1, 1, "7", "7") });
    dlg.OKBtnClick();
    EXPECT_EQ(messages, QStringList { SLimitsNotValid });
    EXPECT_EQ(answerer.titles, QStringList { dlg.windowTitle() });
    EXPECT_EQ(answerer.icons.value(0), QMessageBox::Warning);
    EXPECT_EQ(answerer.owners.value(0).data(), &dlg);
    EXPECT_EQ(dlg.currentCurve(), 2);
    // The dialog has not been closed, so no result may be set yet.
    EXPECT_EQ(dlg.result(), mrNone);

    // 7 and 8 differ, so the second OK goes through and the message count stays at one.
    child<QLineEdit>("fScaleMax")->setText("8");
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), mrOk);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(LinePropertiesTest, ModalRunEndsWithOkOrCancel)
{
    dlg.setCurves({ "A" }, { line(0, 0, 0, 1, 1) });
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }), mrCancel);
    // The close box has to end the run as Esc does.
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { w->close(); }), mrCancel);
    // OK has the focus, so Enter takes it.
    EXPECT_EQ(
        execAnswered(dlg, [](QWidget *w) { QTest::keyClick(w->focusWidget(), Qt::Key_Return); }),
        mrOk);
}

class LineSelectTest : public ::testing::Test
{
protected:
    TLineSelectDlg dlg;
};

TEST_F(LineSelectTest, SelectionComesBackAsFlags)
{
    // Only a capital T selects a line. The lower-case t of D counts as not selected and comes back
    // as F.
    dlg.setCurveList({ "A", "B", "C", "D" }, { "T", "F", "T", "t" });
    EXPECT_EQ(dlg.curveFlags(), QStringList({ "T", "F", "T", "F" }));
    EXPECT_EQ(dlg.selectedCount(), 2);
    // Changes the selection in the list itself, to show that the flags are read from the list and
    // not from what was passed in.
    named<QListWidget>(&dlg, "ListBox1")->item(1)->setSelected(true);
    named<QListWidget>(&dlg, "ListBox1")->item(0)->setSelected(false);
    EXPECT_EQ(dlg.curveFlags(), QStringList({ "F", "T", "T", "F" }));
}

TEST_F(LineSelectTest, DoubleClickClosesWithOk)
{
    dlg.setCurveList({ "A", "B", "C" }, { "F", "F", "F" });
    const int result = execAnswered(dlg, [this](QWidget *) {
        QListWidget *list = named<QListWidget>(&dlg, "ListBox1");
        const QPoint at = list->visualItemRect(list->item(1)).center();
        // A list receives mouse events on its viewport, and visualItemRect gives viewport
        // coordinates, so the clicks go there and not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dlg.curveFlags(), QStringList({ "F", "T", "F" }));
    // A second run of the same dialog must give its own result and not the OK left from the first.
    EXPECT_EQ(execAnswered(dlg, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }), mrCancel);
}

TEST(ColorGridTest, MouseAndKeysChooseACell)
{
    ColorGrid grid;
    // Four cells by four, so a cell is 20 pixels wide and high, and (79, 79) lies in the last one,
    // 15.
    grid.resize(80, 80);
    QSignalSpy spy(&grid, &ColorGrid::changed);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(6).center());
    EXPECT_EQ(grid.selectedIndex(), 6);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    // Down adds a row of four and Right adds one: 6 + 4 + 1 = 11.
    EXPECT_EQ(grid.selectedIndex(), 11);
    // Setting the index that is already selected must not send a signal, which the count below
    // would show.
    grid.setSelectedIndex(11);
    grid.setSelectedIndex(20); // low four bits
    EXPECT_EQ(grid.selectedIndex(), 4);
    // One signal each for the click, Down, Right and the change to 4.
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy.at(3).at(0).toInt(), 4);
    EXPECT_EQ(grid.color(15), QColor(Qt::white));
    EXPECT_EQ(grid.indexAt(QPoint(79, 79)), 15);
    // A point outside the grid gives -1 and not the nearest cell.
    EXPECT_EQ(grid.indexAt(QPoint(-1, 5)), -1);
}

} // namespace
