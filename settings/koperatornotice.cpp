/*
 * Puts questions, file dialogs and text prompts to the operator, and gives a fixed answer with a
 * log entry when no box can be shown. Each dialog method first asks boxesCanBeShown, then holds an
 * OwnLoop while the dialog's event loop runs. current() returns the installed notice or, without
 * one, a fallback that shows information boxes where it can and logs warnings.
 */
#include "koperatornotice.h"

#include "platform/win/messagebox.h"
#include "settings/flowticket.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFont>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>

namespace {

// A box's own event loop serves the window's other events as their own: a
// press there carries nothing of the flow that asks (after a stop, a key's
// ticket would refuse every press made while the box is open).
struct OwnLoop
{
    flowticket::Carry none {flowticket::Carried {}};
};

class LoggedNotice : public KOperatorNotice
{
public:
    void informationBox(const QString &title, const QString &text) override
    {
        // A box needs the widgets application; without one the text goes to the log.
        const OwnLoop loop;
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
        else
            qInfo().noquote() << text;
    }
    void warning(const QString &text, int) override { qWarning().noquote() << text; }
};

LoggedNotice loggedNotice;
// Null selects loggedNotice. Atomic, so install() and current() may run on different threads.
std::atomic<KOperatorNotice *> installed {nullptr};

// The button a box answers with when nobody can press one: No commits to nothing.
int unattendedAnswer(int buttons)
{
    if (buttons & QMessageBox::No)
        return QMessageBox::No;
    // The scan goes from the lowest bit upwards, so Ok alone, 0x400, is found in the eleventh
    // round; an empty set gives NoButton. Unsigned arithmetic keeps the shift into the top bit
    // well defined.
    const unsigned offered = unsigned(buttons);
    for (unsigned bit = 1; bit != 0 && bit <= offered; bit <<= 1) {
        if (offered & bit)
            return int(bit);
    }
    return QMessageBox::NoButton;
}

void logUnattended(const QString &what, const QString &text)
{
    qWarning().noquote() << QStringLiteral("没有界面应答%1：%2").arg(what, text);
}

} // namespace

int KOperatorNotice::questionBox(const QString &title, const QString &text, int buttons)
{
    if (!pranixwin::boxesCanBeShown()) {
        const int answer = unattendedAnswer(buttons);
        logUnattended(QStringLiteral("提问，按按钮 %1 处理").arg(answer), text);
        return answer;
    }
    const OwnLoop loop;
    return QMessageBox::warning(nullptr, title, text, QMessageBox::StandardButtons(buttons));
}

// Positions 0, 1 and 2 stand for Ok, Cancel and Help, and are tried in the order 1, 0, 2.
// QStringList::value yields an empty string past the end, so short lists work: one text gives Ok,
// two give Cancel.
int KOperatorNotice::leastCommittalCustomButton(const QStringList &buttonTexts)
{
    if (!buttonTexts.value(1).isEmpty())
        return QMessageBox::Cancel;
    if (!buttonTexts.value(0).isEmpty())
        return QMessageBox::Ok;
    return buttonTexts.value(2).isEmpty() ? int(QMessageBox::NoButton) : int(QMessageBox::Help);
}

int KOperatorNotice::customQuestionBox(const QString &title, const QString &text,
                                       const QStringList &buttonTexts)
{
    if (!pranixwin::boxesCanBeShown()) {
        const int answer = leastCommittalCustomButton(buttonTexts);
        logUnattended(QStringLiteral("提问，按按钮 %1 处理").arg(answer), text);
        return answer;
    }
    QMessageBox box;
    box.setFont(QFont(QStringLiteral("Arial"), 14));
    // The title becomes the main text inside the box and not the window's caption; text appears
    // below it as the smaller informative part.
    box.setText(title);
    box.setInformativeText(text);
    // Same positions as in leastCommittalCustomButton; the two must stay in step, or an unattended
    // answer would name a different button from the one shown.
    const QMessageBox::StandardButton roles[3] = {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Help};
    for (int i = 0; i < 3; ++i) {
        // The standard button is kept and just relabelled, so the click can be turned back into
        // Ok, Cancel or Help below. The box owns the button.
        if (!buttonTexts.value(i).isEmpty())
            box.addButton(roles[i])->setText(buttonTexts.value(i));
    }
    {
        // The inner block ends the OwnLoop as soon as the box closes, before the answer is worked
        // out.
        const OwnLoop loop;
        box.exec();
    }
    return box.standardButton(box.clickedButton());
}

QString KOperatorNotice::openFileName(const QString &caption, const QString &filter, const QString &startPath)
{
    if (!pranixwin::boxesCanBeShown()) {
        logUnattended(QStringLiteral("文件对话框，按取消处理"), caption);
        // Qt also returns an empty name when the operator cancels, so callers handle both cases
        // alike.
        return QString();
    }
    const OwnLoop loop;
    // Qt expects the start path before the filter, the reverse of this method's own parameters.
    return QFileDialog::getOpenFileName(nullptr, caption, startPath, filter);
}

QString KOperatorNotice::saveFileName(const QString &caption, const QString &filter, const QString &proposedName)
{
    if (!pranixwin::boxesCanBeShown()) {
        logUnattended(QStringLiteral("文件对话框，按取消处理"), caption);
        return QString();
    }
    const OwnLoop loop;
    // The proposed name goes in as Qt's directory argument; a file name in it is preselected in
    // the dialog.
    return QFileDialog::getSaveFileName(nullptr, caption, proposedName, filter);
}

QString KOperatorNotice::existingFolder(const QString &caption, const QString &startPath)
{
    if (!pranixwin::boxesCanBeShown()) {
        logUnattended(QStringLiteral("文件夹对话框，按取消处理"), caption);
        return QString();
    }
    const OwnLoop loop;
    return QFileDialog::getExistingDirectory(nullptr, caption, startPath, QFileDialog::ShowDirsOnly);
}

QString KOperatorNotice::textInput(const QString &title, const QString &label, const QString &text)
{
    if (!pranixwin::boxesCanBeShown()) {
        logUnattended(QStringLiteral("输入框，按取消处理"), label);
        return QString();
    }
    bool ok = false;
    const OwnLoop loop;
    const QString entered = QInputDialog::getText(nullptr, title, label, QLineEdit::Normal, text, &ok);
    // A cancelled prompt and an accepted empty text both come back empty, so a caller cannot tell
    // them apart by isEmpty().
    return ok ? entered : QString();
}

KOperatorNotice *KOperatorNotice::current()
{
    // Loaded once into a local, so an install(nullptr) between the test and the return cannot make
    // the result null.
    KOperatorNotice *notice = installed.load();
    return notice ? notice : &loggedNotice;
}

// Keeps the bare pointer and takes no ownership: the object must stay alive while installed.
// Passing null brings the fallback back.
void KOperatorNotice::install(KOperatorNotice *notice)
{
    installed.store(notice);
}
