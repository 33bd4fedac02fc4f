#pragma once

#include "settings/propertystore.h"

#include <QObject>
#include <QString>

#include <atomic>

// The job controller. Reached through ins(); every property that another
// thread reads is held under a mutex (strings) or atomically (flags).
class KCutter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString verType READ verType WRITE set_verType NOTIFY verTypeChanged)
    Q_PROPERTY(bool existHeightControl READ existHeightControl WRITE set_existHeightControl NOTIFY
                   existHeightControlChanged)
    Q_PROPERTY(
        bool existTouchScreen READ existTouchScreen WRITE set_existTouchScreen NOTIFY existTouchScreenChanged)
    Q_PROPERTY(QString fileUrl READ fileUrl WRITE set_fileUrl NOTIFY fileUrlChanged)
    Q_PROPERTY(
        bool allowSelectMark READ allowSelectMark WRITE set_allowSelectMark NOTIFY allowSelectMarkChanged)
    Q_PROPERTY(bool noLinkSuccess READ noLinkSuccess WRITE set_noLinkSuccess NOTIFY noLinkSuccessChanged)
    Q_PROPERTY(int userPermission READ userPermission WRITE set_userPermission NOTIFY userPermissionChanged)

public:
    static KCutter *ins();

    QString verType() const;
    void set_verType(const QString &value);

    bool existHeightControl() const { return m_existHeightControl; }
    void set_existHeightControl(bool value);

    bool existTouchScreen() const { return m_existTouchScreen; }
    void set_existTouchScreen(bool value);

    QString fileUrl() const;
    void set_fileUrl(const QString &value);

    bool allowSelectMark() const { return m_allowSelectMark; }
    void set_allowSelectMark(bool value);

    // Link-lost latch of the motion cards: true once a card stopped answering.
    bool noLinkSuccess() const { return m_noLinkSuccess; }
    void set_noLinkSuccess(bool value);

    // The operator's level: 0 operator, 1 technician, 2 administrator. Editing
    // settings is allowed only above 0.
    int userPermission() const { return m_userPermission; }
    void set_userPermission(int value);

signals:
    void verTypeChanged();
    void existHeightControlChanged();
    void existTouchScreenChanged();
    void fileUrlChanged();
    void allowSelectMarkChanged();
    void noLinkSuccessChanged();
    void userPermissionChanged();

private:
    KCutter();

    mutable settingsstore::Mutex m_verTypeMutex;
    QString m_verType;
    mutable settingsstore::Mutex m_fileUrlMutex;
    QString m_fileUrl;
    std::atomic<bool> m_existHeightControl {false};
    std::atomic<bool> m_existTouchScreen {false};
    std::atomic<bool> m_allowSelectMark {true};
    std::atomic<bool> m_noLinkSuccess {false};
    std::atomic<int> m_userPermission {0};

    // Least forms until the generated settings land: the bow mode of the
    // nearest-neighbour cut ordering and its number of clusters per row, and
    // the tolerances of two shape conversions.
    Q_PROPERTY(bool useBowType READ useBowType WRITE set_useBowType NOTIFY useBowTypeChanged)
    Q_PROPERTY(int oneLineNumber READ oneLineNumber WRITE set_oneLineNumber NOTIFY oneLineNumberChanged)
    // mm: chord tolerance of arcs turned into lines, and the end gap below which a polyline is closed.
    Q_PROPERTY(double accuracy READ accuracy WRITE set_accuracy NOTIFY accuracyChanged)
    Q_PROPERTY(double closeLineTol READ closeLineTol WRITE set_closeLineTol NOTIFY closeLineTolChanged)

public:
    bool useBowType() const { return m_useBowType; }
    void set_useBowType(bool value)
    {
        if (settingsstore::exchangeIfChanged(m_useBowType, value))
            emit useBowTypeChanged();
    }
    int oneLineNumber() const { return m_oneLineNumber; }
    void set_oneLineNumber(int value)
    {
        if (settingsstore::exchangeIfChanged(m_oneLineNumber, value))
            emit oneLineNumberChanged();
    }
    double accuracy() const { return m_accuracy; }
    void set_accuracy(double value)
    {
        if (settingsstore::exchangeIfChanged(m_accuracy, value))
            emit accuracyChanged();
    }
    double closeLineTol() const { return m_closeLineTol; }
    void set_closeLineTol(double value)
    {
        if (settingsstore::exchangeIfChanged(m_closeLineTol, value))
            emit closeLineTolChanged();
    }

signals:
    void useBowTypeChanged();
    void oneLineNumberChanged();
    void accuracyChanged();
    void closeLineTolChanged();

private:
    std::atomic<bool> m_useBowType {true};
    std::atomic<int> m_oneLineNumber {3};
    std::atomic<double> m_accuracy {0.01};
    std::atomic<double> m_closeLineTol {0.05};
};
