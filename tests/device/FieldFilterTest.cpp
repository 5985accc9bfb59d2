// The device window's fields without a line: what enters a filtered field by any route, the
// editing keys, number fields that clamp, a control that hides without moving the others, the
// window's message boxes and its frame.
#include "FieldFilter.h"
#include "KeyFilters.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "Settings.h"
#include "Vt31.h"
#include "Vt52EditList.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The ways text gets into a line edit.
enum class Route { Typed, CtrlV, ContextMenu, Drop, InputMethod };

const char *routeName(Route r)
{
    switch (r) {
    case Route::Typed:
        return "typed";
    case Route::CtrlV:
        return "Ctrl+V";
    case Route::ContextMenu:
        return "context menu";
    case Route::Drop:
        return "drop";
    case Route::InputMethod:
        return "input method";
    }
    return "";
}

// Puts text into the edit at its cursor as a user would by that route.
void enter(QLineEdit *edit, Route route, const QString &text)
{
    switch (route) {
    case Route::Typed:
        for (QChar c : text) {
            const int key
                = c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        break;
    case Route::CtrlV:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case Route::ContextMenu: {
        QGuiApplication::clipboard()->setText(text);
        const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        QAction *paste = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->text().startsWith(QStringLiteral("&Paste")))
                paste = a;
        }
        ASSERT_TRUE(paste && paste->isEnabled());
        paste->trigger();
        break;
    }
    case Route::Drop: {
        QMimeData mime;
        mime.setText(text);
        const QPoint at = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        break;
    }
    case Route::InputMethod: {
        QInputMethodEvent compose;
        compose.setCommitString(text);
        QApplication::sendEvent(edit, &compose);
        break;
    }
    }
}

void pressDelete(QWidget *w)
{
    // As X11 delivers it: the key with the DEL character as its text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(w, &press);
}

// A field of seven characters that takes digits and the decimal point.
QLineEdit *numberField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    setCharFilter(
        edit, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' ? c : QChar(); }, 7);
    return edit;
}

template <typename T>
T *child(const QWidget &parent, const char *name)
{
    return testenv::named<T>(&parent, QLatin1String(name));
}

} // namespace

// Whatever way text comes in, the licence field keeps what its keyboard filter lets through,
// upper-cased, and the limit counts only what it keeps.
TEST(FilteredField, EveryRouteTakesOnlyWhatTheKeyFilterLetsThrough)
{
    TVt52Form form;
    form.show();
    QLineEdit *licence = child<QLineEdit>(form, "DvLicence");
    const QString hostile = QStringLiteral("a#b,c;d\u00e9e\tf\ng hijklmnopq\u00fcrst");
    for (Route route :
        { Route::Typed, Route::CtrlV, Route::ContextMenu, Route::Drop, Route::InputMethod }) {
        SCOPED_TRACE(routeName(route));
        licence->clear();
        enter(licence, route, hostile);
        EXPECT_EQ(licence->text(), QStringLiteral("ABCDEFG HIJKLMN"));
    }
}

// A text the program shows stays as it is; only what the user puts in is filtered, where the
// cursor is.
TEST(FilteredField, ShownTextStaysAndOnlyWhatIsAddedIsFiltered)
{
    struct Case
    {
        const char *field;
        QString shown;
        int cursor;
        QString pasted;
        QString result;
        int cursorAfter;
        int selected = 0; // characters from the cursor on that the paste replaces
    };
    const Case cases[] = {
        { "DvLicence", QStringLiteral("B\u00fcro 1"), 6, QStringLiteral("x#"),
            QStringLiteral("B\u00fcro 1X"), 7 },
        { "DvLicence", QStringLiteral("AB"), 1, QStringLiteral("x#y"), QStringLiteral("AXYB"), 3 },
        // Sixteen characters from the instrument are shown whole; no room for more.
        { "DvLicence", QStringLiteral("ABCDEFGHIJKLMNOP"), 16, QStringLiteral("Q"),
            QStringLiteral("ABCDEFGHIJKLMNOP"), 16 },
        { "DvUser", QStringLiteral("USER 0"), 6, QStringLiteral(" 12345678901234"),
            QStringLiteral("USER 0 12345678"), 15 },
        { "DVserialno1", QStringLiteral("-00000012"), 9, QStringLiteral("3"),
            QStringLiteral("-00000012"), 9 },
        { "DVserialno1", QStringLiteral(""), 0, QStringLiteral("\t1-2x3,4.5;6\u00e97#8 9"),
            QStringLiteral("12345678"), 8 },
        { "DVUref", QStringLiteral("54"), 0, QStringLiteral("+1a2b3c4d5"), QStringLiteral("1254"),
            2 },
        // A paste too long for the field keeps its beginning, also where it starts and ends as
        // the selection it replaces did.
        { "DvLicence", QStringLiteral("AB"), 0, QStringLiteral("AXXXXXXXXXXXXXXXXXXB"),
            QStringLiteral("AXXXXXXXXXXXXXX"), 15, 2 },
        { "EditEc0Al1Val", QStringLiteral("   16.5"), 3, QStringLiteral("123456789.5"),
            QStringLiteral("   1234567"), 10, 4 },
        // A paste that begins as the text behind the cursor does is still all new: what the
        // user did not touch stays whole, and the paste loses its end.
        { "Number", QStringLiteral("377"), 2, QStringLiteral("7678919"), QStringLiteral("3776787"),
            6 },
        { "Number", QStringLiteral("3.7814"), 3, QStringLiteral("8792.9205"),
            QStringLiteral("3.78814"), 4 },
        { "Number", QStringLiteral("032764"), 5, QStringLiteral("40209 ppm"),
            QStringLiteral("0327644"), 6 },
        { "Number", QStringLiteral("5150"), 3, QStringLiteral("0.6.7"), QStringLiteral("5150.60"),
            6 },
        { "Number", QStringLiteral("77"), 0, QStringLiteral("77-63714"), QStringLiteral("7763717"),
            6, 1 },
        { "EditEc0Al1Val", QStringLiteral("   384."), 5, QStringLiteral("45808049"),
            QStringLiteral("   384584."), 8 },
    };
    TVt52Form form;
    numberField(&form)->setObjectName(QStringLiteral("Number"));
    form.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field + (" '" + c.pasted.toStdString() + "'"));
        QLineEdit *edit = child<QLineEdit>(form, c.field);
        edit->setText(c.shown);
        EXPECT_EQ(edit->text(), c.shown);
        edit->setCursorPosition(c.cursor);
        if (c.selected > 0)
            edit->setSelection(c.cursor, c.selected);
        enter(edit, Route::CtrlV, c.pasted);
        EXPECT_EQ(edit->text(), c.result);
        EXPECT_EQ(edit->cursorPosition(), c.cursorAfter);
    }
}

// Over many generated fields, cursors, selections and pastes, by every route but typing, a
// filtered field keeps what a plain field with a length limit keeps: the text before the selection,
// what the filter lets through of the paste cut to the room left, then the text after the
// selection. A padded field counts no blank in front of its value, and a paste behind the padding
// alone loses its own blanks in front.
TEST(FilteredField, AnyPasteKeepsTheTextAroundItAndThePastesBeginning)
{
    constexpr int width = 7;
    QWidget window;
    QLineEdit *number = numberField(&window);
    auto *padded = new QLineEdit(&window);
    setPaddedField(padded, width);
    window.show();

    std::mt19937 random(20261218);
    const auto pick
        = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const auto word = [&](const QString &alphabet, int maxLength) {
        QString out;
        for (int n = pick(0, maxLength); n > 0; --n)
            out += alphabet.at(pick(0, int(alphabet.size()) - 1));
        return out;
    };
    const auto value = [&] {
        QString v = word(QStringLiteral("0123456789."), 9);
        if (pick(0, 3) == 0)
            v += QStringLiteral(" ppm");
        return v;
    };
    const QString digits = QStringLiteral("0123456789");
    const QString mixed = QStringLiteral("0123456789.. -+aZp\t");
    const auto leadingBlanks = [](const QString &t) {
        qsizetype n = 0;
        while (n < t.size() && t.at(n) == u' ')
            ++n;
        return n;
    };

    const Route routes[] = { Route::CtrlV, Route::ContextMenu, Route::Drop, Route::InputMethod };
    int differing = 0;
    for (int i = 0; i < 20000 && differing < 5; ++i) {
        const bool isPadded = i % 2 == 1;
        const Route route = routes[size_t(i / 2) % std::size(routes)];
        QLineEdit *edit = isPadded ? padded : number;
        QString shown = value();
        if (isPadded && pick(0, 3) > 0)
            shown = shown.rightJustified(width, u' ');
        QString pasted = pick(0, 1) ? value() : word(pick(0, 1) ? digits : mixed, 9);
        // The menu's Paste is off with nothing to paste, and an input method sends no empty text.
        if (pasted.isEmpty() && route != Route::CtrlV)
            pasted = QStringLiteral("5");
        const int start = pick(0, int(shown.size()));
        // A drop goes in where it is dropped, beside the selection that was dragged.
        const int end
            = pick(0, 2) == 0 && route != Route::Drop ? pick(start, int(shown.size())) : start;

        edit->setText(shown);
        if (end > start)
            edit->setSelection(start, end - start);
        else
            edit->setCursorPosition(start);
        enter(edit, route, pasted);

        const QString before = shown.left(start);
        const QString after = shown.mid(end);
        QString put;
        for (const QChar c : pasted) {
            if (c.unicode() >= 32 && (isPadded || digits.contains(c) || c == u'.'))
                put += c;
        }
        qsizetype room = width - before.size() - after.size();
        if (isPadded) {
            const qsizetype padding = leadingBlanks(before);
            if (padding == before.size())
                put.remove(0, leadingBlanks(put));
            room = qMax(qsizetype(width), shown.size() - leadingBlanks(shown))
                - (before.size() - padding) - after.size();
        }
        put.truncate(qMax(qsizetype(0), room));
        const QString expected = before + put + after;
        if (edit->text() != expected || edit->cursorPosition() != before.size() + put.size()) {
            ++differing;
            ADD_FAILURE() << routeName(route) << (isPadded ? " padded '" : " '")
                          << shown.toStdString() << "' [" << start << ", " << end << ") pasted '"
                          << pasted.toStdString() << "': shown '" << edit->text().toStdString()
                          << "' at " << edit->cursorPosition() << ", a plain field keeps '"
                          << expected.toStdString() << "' at " << before.size() + put.size();
        }
    }
}

// Delete carries the DEL character under X11: decided by the key, it deletes in every filtered
// field, and the editing shortcuts work there too.
TEST(FilteredField, DeleteAndEditingShortcutsEditAsUsual)
{
    TVt52Form form;
    form.show();
    for (const char *name :
        { "DvLicence", "DvLicence1", "DvUser", "DvLocation", "DVserialno1", "DVUref" }) {
        SCOPED_TRACE(name);
        QLineEdit *edit = child<QLineEdit>(form, name);
        edit->setText(QStringLiteral("123"));
        edit->setCursorPosition(1);
        pressDelete(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("13"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("13"));
        pressDelete(edit);
        EXPECT_TRUE(edit->text().isEmpty());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("13"));
    }

    // The list editor's name cells alike.
    TVt52EditListDlg dialog;
    QStringList names { QStringLiteral("USER 0"), QStringLiteral("USER 1") };
    dialog.setNames(names, 0, 15, 1);
    dialog.show();
    auto *grid = testenv::named<QTableWidget>(&dialog, QStringLiteral("StringGrid1"));
    grid->edit(grid->currentIndex());
    auto *cell = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    ASSERT_TRUE(cell);
    cell->setCursorPosition(0);
    pressDelete(cell);
    EXPECT_EQ(cell->text(), QStringLiteral("SER 1"));
    enter(cell, Route::CtrlV, QStringLiteral("abcdefghijklmnopqrstuvwxyz#,\u00e9;x"));
    EXPECT_EQ(cell->text(), QStringLiteral("ABCDEFGHIJSER 1"));
}

// The interval fields take the digits typed, and a number beyond the range becomes its limit
// when the field is left; characters that make no number are refused.
TEST(SpinEdit, TakesEveryNumberAndClampsItWhenLeft)
{
    struct Case
    {
        const char *field;
        Route route;
        QString entered;
        QString whileTyping;
        int left; // the value once the field is left
    };
    const Case cases[] = {
        { "DlTimeMin", Route::Typed, QStringLiteral("75"), QStringLiteral("75"), 60 },
        { "DlTimeMin", Route::CtrlV, QStringLiteral("75"), QStringLiteral("75"), 60 },
        { "DlTimeMin", Route::Typed, QStringLiteral("7x5"), QStringLiteral("75"), 60 },
        { "DlTimeMin", Route::Typed, QStringLiteral("42"), QStringLiteral("42"), 42 },
        { "DlTimeMin", Route::Typed, QStringLiteral("-3"), QStringLiteral("-3"), 0 },
        { "DlTimeMin", Route::Typed, QString(), QString(), 0 },
        { "DlTimeMin", Route::CtrlV, QStringLiteral("abc"), QString(), 0 },
        { "DltimeSec", Route::Typed, QStringLiteral("75"), QStringLiteral("75"), 59 },
        { "DltimeSec", Route::Typed, QStringLiteral("0060"), QStringLiteral("0060"), 59 },
    };
    TVt52Form form;
    form.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field + (" " + c.entered.toStdString()) + " " + routeName(c.route));
        auto *spin = child<QSpinBox>(form, c.field);
        spin->setValue(7);
        auto *edit = spin->findChild<QLineEdit *>();
        edit->selectAll();
        edit->del();
        enter(edit, c.route, c.entered);
        EXPECT_EQ(spin->text(), c.whileTyping);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(spin, &out);
        EXPECT_EQ(spin->value(), c.left);
        EXPECT_EQ(spin->text(), QString::number(c.left));
    }
}

// Choosing "deutsch" hides the date form; nothing else on the page moves, going or coming back.
TEST(SetUpPage, HidingTheDateFormMovesNoOtherControl)
{
    TVt52Form form;
    auto *pages = child<QTabWidget>(form, "PageControl1");
    QWidget *page = child<QWidget>(form, "SheetSetUp");
    pages->setCurrentWidget(page);
    form.show();
    QButtonGroup *language = child<QButtonGroup>(form, "Language");
    QWidget *dateForm = child<QGroupBox>(form, "CountryBox");
    ASSERT_TRUE(dateForm->isVisible());

    auto places = [&] {
        QMap<QWidget *, QRect> out;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (w != dateForm && !dateForm->isAncestorOf(w) && w->isVisible())
                out.insert(w, QRect(w->mapTo(page, QPoint(0, 0)), w->size()));
        }
        return out;
    };
    QApplication::processEvents();
    const QMap<QWidget *, QRect> before = places();
    ASSERT_GT(before.size(), 10);
    for (int id : { 0, 1 }) {
        SCOPED_TRACE(id == 0 ? "deutsch" : "english");
        language->button(id)->click();
        EXPECT_EQ(dateForm->isVisible(), id == 1);
        QApplication::processEvents();
        const QMap<QWidget *, QRect> after = places();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value())
                << it.key()->metaObject()->className() << " "
                << it.key()->objectName().toStdString();
    }
}

// The device window's own messages come in the program's plain box with its caption; the
// warnings and informations in boxes of their kind.
TEST(DeviceMessages, PlainBoxWithTheProgramsCaptionUnlessAWarningOrInformation)
{
    const struct
    {
        MessageKind kind;
        QString title;
        QMessageBox::Icon icon;
    } cases[] = {
        { MessageKind::Plain, QGuiApplication::applicationDisplayName(), QMessageBox::NoIcon },
        { MessageKind::Warning, QStringLiteral("Warning"), QMessageBox::Warning },
        { MessageKind::Information, QStringLiteral("Information"), QMessageBox::Information },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ModalAnswerer answerer;
        deviceMessageBox(nullptr, c.kind, QStringLiteral("Wrong Pump Limit"));
        ASSERT_EQ(answerer.messages, QStringList { QStringLiteral("Wrong Pump Limit") });
        EXPECT_EQ(answerer.titles.value(0), c.title);
        EXPECT_EQ(answerer.icons.value(0), c.icon);
    }

    // A port that cannot be opened: the window's own message, without the warning look.
    resetSettingsToDefaults();
    Nv620Select = false;
    Vt52ComName = QStringLiteral("/nonexistent/ttyKestrova");
    ModalAnswerer answerer;
    auto *form = new TVt52Form;
    form->show();
    child<QAction>(*form, "LoginAction")->trigger();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].startsWith(QStringLiteral("ERR: ")));
    EXPECT_EQ(answerer.titles.value(0), QGuiApplication::applicationDisplayName());
    EXPECT_EQ(answerer.icons.value(0), QMessageBox::NoIcon);
    delete form;
}

// In the client area the window has a fixed single border with system menu, minimise and help
// buttons: it cannot be maximised.
TEST(DeviceFrame, MinimiseAndHelpButNoMaximise)
{
    QMdiArea area;
    area.resize(1000, 700);
    auto *form = new TVt52Form;
    QMdiSubWindow *window = area.addSubWindow(form);
    area.show();
    window->show();
    QApplication::processEvents();
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    for (QAction *a : window->systemMenu()->actions()) {
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_FALSE(a->isVisible() && a->text().remove(QLatin1Char('&')).contains(u"Maximize"));
    }
    // A double click on the title leaves the size alone.
    const QSize size = window->size();
    const QPoint title(
        window->width() / 2, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) / 2);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, title);
    QApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(form->size(), QSize(569, 358));
}
