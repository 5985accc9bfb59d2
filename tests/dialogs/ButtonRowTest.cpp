// The OK/Cancel row of every dialog, in one table: its captions and place, which button Enter
// presses, what Esc gives, and that Tab goes from OK to Cancel. The dialogs' own tests click
// the buttons; these are the keys a user presses instead.
#include "AliasNameDlg.h"
#include "DlgDirList.h"
#include "DlgInfo.h"
#include "Dlgkpar.h"
#include "Dlgksel.h"
#include "EditDlObj.h"
#include "OptionsDlg.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Vt52EditList.h"
#include "stdZelDlg.h"

#include "Named.h"
#include "ScratchRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testenv::named;

struct RowCase
{
    const char *dialog;
    std::function<QDialog *()> make;
    const char *okName, *cancelName;
    const char *okText, *cancelText;
    // The buttons one above the other rather than side by side.
    bool column;
    // Enter while Cancel has the focus still presses OK.
    bool enterIsOk;
    int okResult, cancelResult;
};

// The next widget Tab moves to from `from`.
QWidget *nextTabStop(QWidget *from)
{
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return w;
    return from;
}

class ButtonRowTest : public testenv::ScratchRegistryTest
{
protected:
    void SetUp() override
    {
        ScratchRegistryTest::SetUp();
        if (!HasFatalFailure())
            storeDataFolders();
    }
};

TEST_F(ButtonRowTest, EveryDialogsRowTakesEnterEscAndTabAsBefore)
{
    const RowCase cases[] = {
        { "session selection", [] { return new TSessionSelDlg; }, "OKBtn", "CancelBtn", "OK",
            "Cancel", false, false, mrOk, mrCancel },
        { "line selection", [] { return new TLineSelectDlg; }, "OKBtn", "CancelBtn", "OK",
            "&Cancel", false, false, mrOk, mrCancel },
        { "alias names", [] { return new TAliasNameDlg; }, "BitBtn1", "BitBtn2", "&OK", "&Cancel",
            false, true, mrOk, mrCancel },
        { "line properties", [] { return new TLinePropertiesDlg; }, "OKBtn", "CancelBtn", "&OK",
            "&Cancel", false, false, mrOk, mrCancel },
        { "scale", [] { return new TScaleDlg; }, "OKBtn", "CancelBtn", "&OK", "&Cancel", false,
            false, mrOk, mrCancel },
        { "device information", [] { return new TDlgInfo; }, "OKBtn", "CancelBtn", "OK", "Cancel",
            false, false, mrOk, mrCancel },
        { "registration", [] { return new TstdZelDlg; }, "OKBtn", "CancelBtn", "OK", "&Cancel",
            false, true, QDialog::Accepted, QDialog::Rejected },
        { "options", [] { return new TOptionsDlg; }, "OKBtn", "CancelBtn", "OK", "Cancel", true,
            true, QDialog::Accepted, QDialog::Rejected },
        { "folder", [] { return new TDlgDirList; }, "OKBtn", "CancelBtn", "OK", "Cancel", false,
            false, QDialog::Accepted, QDialog::Rejected },
        { "logger objects", [] { return new TEditDlObjForm; }, "BitBtnOk", "BitBtnCancel", "OK",
            "Cancel", false, false, 1, 2 },
        { "name list", [] { return new TVt52EditListDlg; }, "BitBtn1", "BitBtn2", "OK", "&Cancel",
            false, false, 1, 2 },
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::unique_ptr<QDialog> dialog(c.make());
        auto *ok = named<QPushButton>(dialog.get(), QLatin1String(c.okName));
        auto *cancel = named<QPushButton>(dialog.get(), QLatin1String(c.cancelName));
        const auto open = [&] {
            dialog->show();
            QApplication::setActiveWindow(dialog.get());
            return QTest::qWaitForWindowActive(dialog.get());
        };
        ASSERT_TRUE(open());

        EXPECT_EQ(ok->text(), QLatin1String(c.okText));
        EXPECT_EQ(cancel->text(), QLatin1String(c.cancelText));
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(cancel->isDefault());
        EXPECT_EQ(nextTabStop(ok), cancel);
        // The row lies along the bottom (or the column down the right side), OK first.
        const QRect okAt(ok->mapTo(dialog.get(), QPoint()), ok->size());
        const QRect cancelAt(cancel->mapTo(dialog.get(), QPoint()), cancel->size());
        if (c.column) {
            EXPECT_EQ(okAt.left(), cancelAt.left());
            EXPECT_LT(okAt.bottom(), cancelAt.top());
            EXPECT_GT(okAt.left(), dialog->width() / 2);
        } else {
            EXPECT_EQ(okAt.top(), cancelAt.top());
            EXPECT_LT(okAt.right(), cancelAt.left());
            EXPECT_GT(okAt.top(), dialog->height() / 2);
        }

        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.cancelResult);

        ASSERT_TRUE(open());
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.enterIsOk ? c.okResult : c.cancelResult);
        // Once Cancel has had the focus and lost it, OK is the default again.
        EXPECT_TRUE(ok->isDefault());
    }
}

} // namespace
