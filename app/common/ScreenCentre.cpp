/*
 * Centres a window through an event filter that is the window's own child and so lives as long as
 * it does. Show, resize and move events each lead back to the same placing step until the frame is
 * known.
 */
#include "ScreenCentre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

class ScreenCentring : public QObject
{
public:
    explicit ScreenCentring(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("ScreenCentring"));
        window->installEventFilter(this);
    }

    void centre()
    {
        const QWidget *owner
            = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
        QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // Without a frame of its own yet, the window borrows the owner's margins: a 300x100 box
        // under an owner of 800x600 framed to 816x639 is placed as 316x139.
        QSize frame = m_window->frameGeometry().size();
        m_settled = frame != m_window->size();
        if (!m_settled && owner)
            frame += owner->frameGeometry().size() - owner->geometry().size();
        m_placedAt
            = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, screen->availableGeometry())
                  .topLeft();
        m_window->move(m_placedAt);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            centre();
            break;
        case QEvent::Resize: // a box takes its size as it is shown
            // Once settled, a resize centres again only if the window still stands where it was
            // put, so a place the user chose is kept.
            if (!m_settled || m_window->pos() == m_placedAt)
                centre();
            break;
        case QEvent::Move: // the frame has come
            // centre() sets m_settled before it moves the window, so the move it causes does not
            // come back in here.
            if (!m_settled && m_window->isVisible()
                && m_window->frameGeometry().size() != m_window->size())
                centre();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    // Centred with the window manager's frame: from then on a move is the user's.
    bool m_settled = false;
    QPoint m_placedAt;
};

} // namespace

void centreOnScreen(QWidget *window)
{
    if (!window)
        return;
    // Reuses the filter of an earlier call, found by its object name, so that a window never gets
    // two.
    auto *centring = window->findChild<ScreenCentring *>(
        QStringLiteral("ScreenCentring"), Qt::FindDirectChildrenOnly);
    if (!centring)
        centring = new ScreenCentring(window);
    centring->centre();
}
