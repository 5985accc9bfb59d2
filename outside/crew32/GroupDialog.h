// The dialog in which the user edits the user groups of one group file.
#pragma once

#include "GroupFile.h"

#include <QDialog>

class QListWidget;
class QPlainTextEdit;

namespace crew32 {

class GroupDialog : public QDialog
{
public:
    GroupDialog(const QString &path, const QList<UserGroup> &groups, QWidget *parent = nullptr);

    QList<UserGroup> groups() const { return m_groups; }
    void accept() override;

private:
    void showGroup(int row);
    void keepMembers();
    void addGroup();
    void deleteGroup();
    QString problem() const;

    QString m_path;
    QList<UserGroup> m_groups;
    int m_shown = -1;
    QListWidget *m_list = nullptr;
    QPlainTextEdit *m_members = nullptr;
};

} // namespace crew32
