// The User page: the instrument's user and location lists.
#include "Vt31.h"

#include "Vt31linkHead.h"

#include <QAction>
#include <QVBoxLayout>

void TVt52Form::createUserPage()
{
    new QVBoxLayout(UserSheet);
}

// Reads the user list (codes 200 to 209) and the location list (codes 0 to 99, ten at a time).
int TVt52Form::GetLocPidActionExecute()
{
    GetLocPidAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    auto read = [&](int firstCode) {
        TFrameRec rec {};
        rec.Obj = 6;
        rec.ModeDlc[0] = 10;
        for (int i = 0; i < 10; ++i)
            rec.Data[i] = quint8(firstCode + i);
        ReadObjDat(&rec);
        return ExecuteCommand(rec);
    };
    if (read(200) == TCommandEngine::Cancelled || stopped(self))
        return TCommandEngine::Cancelled;
    gaugeStep();
    for (int i = 0; i < 10; ++i) {
        if (read(10 * i) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    GetLocPidAction->setEnabled(true);
    return 0;
}

void TVt52Form::ShowListEntries(const TFrameRec &reply)
{
    Q_UNUSED(reply);
}
