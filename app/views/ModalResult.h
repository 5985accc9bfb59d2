// Results of the program's modal dialogs. They keep the numbers callers compare against, so
// that Cancel is never 0: QDialog's own reject() gives 0, which a caller testing "not Cancel"
// would read as OK.
#pragma once

#include <QDialog>

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrNo = 7,
};

// A dialog whose Esc key and close box give mrCancel instead of QDialog's 0.
class TModalDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

public slots:
    void reject() override { done(mrCancel); }
};
