#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What every serial service of the program shares: the list of port names
// present, which tests replace (the system's list never shows a
// pseudo-terminal), and the process-wide register of held ports, so that two
// services never take one port.
namespace serialports {

using Enumerator = std::function<QStringList()>;

// The names of the serial ports present, in the enumerator's order.
QStringList available();
// Replaces the enumerator; an empty one restores the system's list.
void setEnumerator(Enumerator enumerator);

// Records owner as the holder of port; false, with a logged clash, when
// another owner holds it. Taking a port one already holds succeeds.
bool claim(const QString &port, const QString &owner);
// Forgets owner's hold of port; a hold of another owner stays.
void release(const QString &port, const QString &owner);
// The owner holding port, or "" when it is free.
QString holder(const QString &port);
// The first of names that no other owner than owner holds, or "" when none.
QString firstFree(const QStringList &names, const QString &owner);

} // namespace serialports
