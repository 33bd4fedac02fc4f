#include "koperatornotice.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>

#include <atomic>

namespace {

class LoggedNotice : public KOperatorNotice
{
public:
    void informationBox(const QString &title, const QString &text) override
    {
        // A box needs the widgets application; without one the text goes to the log.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
        else
            qInfo().noquote() << text;
    }
    void warning(const QString &text, int) override { qWarning().noquote() << text; }
};

LoggedNotice loggedNotice;
std::atomic<KOperatorNotice *> installed {nullptr};

} // namespace

KOperatorNotice *KOperatorNotice::current()
{
    KOperatorNotice *notice = installed.load();
    return notice ? notice : &loggedNotice;
}

void KOperatorNotice::install(KOperatorNotice *notice)
{
    installed.store(notice);
}
