#pragma once

#include "cutting/customervariant.h"
#include "kcutterbase.h"
#include "settings/propertystore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// The job controller. Reached through ins(); its properties come from
// settings/tables/kcutter.table, where every property that another thread
// reads is held under a mutex (strings, lists) or atomically (numbers, flags).
// The stored ones live in "Cutter.json" in the working folder.
class KCutter : public KCutterBase
{
    Q_OBJECT

public:
    static const char *const fileName; // "Cutter.json"

    static KCutter *ins();

    // The customer variant of customerName; cached, so any thread may ask.
    CustomerVariant customer() const { return m_customer.load(); }
    // verType is the height-follow machine ("TGQ").
    bool heightFollowMachine() const { return m_heightFollow.load(); }

    // Start-up: loads "Cutter.json" and gives the layers the flags of the
    // machine variant. Runs once, after the working folder is set.
    void init();
    // Shutdown and the crash handler's emergency path: saves "Cutter.json".
    bool deInit();

public slots:
    // Applies the keys "Cutter.json" holds; afterwards flyCut is false and
    // circulateNumber at least 2, whether or not the file could be read.
    void loadSetup();
    // Writes every stored key, atomically under "Cutter.lock" (5000 ms); false,
    // with the failing step logged, when nothing was written.
    bool saveSetup();

    // True, and userPermission set to level, when text is the password of that
    // level. A password of an older file is stored hashed at once.
    bool verifyPassword(int level, const QString &text);
    // Replaces the password of level when oldText is its password or an
    // administrator is logged in, then saves; every refusal is logged.
    bool changePassword(int level, const QString &oldText, const QString &newText);

    // Least forms until the job controller lands: stop ends the job's run state
    // and tells whoever shuts the job down (stopRequested); dellStop is an
    // alarm's stop request; the buffer slots open and close card 1's motion
    // buffer.
    void stop();
    void dellStop();
    void karOpenBuffer();
    void karCloseBuffer();

signals:
    void notifyFreshLayer();
    void notifyUserPermission();
    // Least form until the job controller lands: a stop was asked for.
    void stopRequested();

private:
    KCutter();

    void readVariantKeys(const QJsonObject &object);
    void writeVariantKeys(QJsonObject &object) const;
    void readPasswords(const QJsonObject &object);
    // The passwords, hashing the defaults on first use (hashing is slow, and
    // most runs never need them).
    QStringList passwordEntries() const;
    void storePasswordEntry(int level, const QString &entry);
    void applyCustomer();
    void applyVerType();
    void applyVerTypeToLayers();

    std::atomic<CustomerVariant> m_customer {CustomerVariant::Ordinary};
    std::atomic<bool> m_heightFollow {false};

    mutable settingsstore::Mutex m_passwordMutex;
    mutable QStringList m_passwords;
    mutable bool m_passwordsSet = false; // false: the hashed defaults, made on first use
};
