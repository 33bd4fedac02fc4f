#pragma once

#include <gmpxx.h>

#include <QPointF>
#include <QString>
#include <QVector>

#include <array>

// The registration of one mark group: the map from the drawing positions of
// its marks (theory) to where the camera measured them on the machine
// (actual). Two marks give a rigid rotation plus offset. Four to twenty marks
// give the projective map through the 4-mark subset whose map has the
// smallest residual summed over all marks, solved and scored in
// multiple-precision numbers; every subset is tried.
//
// The tolerance bounds that residual sum over all marks, not a mark's own
// deviation: the registration passes 0.1 mm, about 0.005 mm a mark at twenty
// marks. It is kept as the machines were set up with it.
//
// A fit runs on one thread before the object is shared; afterwards the object
// is only read (mapping keeps its working numbers local).
class CProjection
{
public:
    enum Status { Ok = 0, TooFew = 1, TooMany = 2, Collinear = 3, OverTolerance = 4 };
    static constexpr int maxMarks = 20;

    // The operator's text for a status code ("正常", "数据太少", ...).
    static QString statusText(int status);

    // Fits the map from n theory points to n actual points; returns the status.
    int calculate(int n, const QPointF *theory, const QPointF *actual, double tolerance, int precisionBits);
    void mapPoint(double x, double y, double &X, double &Y) const;
    QPointF mapPoint(const QPointF &p) const;
    void mapPoints(int n, const QPointF *in, QPointF *out) const;

    const QVector<QPointF> &theoryPoints() const { return m_theoryPoints; }
    const QVector<QPointF> &actualPoints() const { return m_actualPoints; }
    double bestScore() const { return m_bestScore; }
    int markCount() const { return m_markCount; }
    int improvementCount() const { return m_improvementCount; }
    int fitStatus() const { return m_fitStatus; }
    bool generalPositionSeen() const { return m_generalPositionSeen; }
    int precisionBits() const { return m_precisionBits; }
    bool rigidFit() const { return m_rigidFit; }
    double rigidAngle() const { return m_rigidAngle; }
    double rigidOffsetX() const { return m_rigidOffsetX; }
    double rigidOffsetY() const { return m_rigidOffsetY; }
    // The marks whose map was kept, in ascending order.
    const std::array<int, 4> &bestSubset() const { return m_bestSubset; }
    // h0..h7 of the projective map, as doubles.
    std::array<double, 8> coefficients() const;

private:
    using Coefficients = std::array<mpf_class, 8>;
    // The system and scratch numbers of one fit, made once per fit.
    struct Work;

    bool fitTwoPoints();
    bool degenerate(const std::array<int, 4> &subset) const;
    // False when a pivot stays zero after the row swap; the candidate is then
    // left as it was and must not be scored.
    bool solveSubset(const std::array<int, 4> &subset, Work &w);
    void scoreCandidate(const std::array<int, 4> &subset, Work &w);

    QVector<QPointF> m_theoryPoints;
    QVector<QPointF> m_actualPoints;
    Coefficients m_fitCoefficients;
    Coefficients m_candidateCoefficients;
    std::array<int, 4> m_bestSubset {};
    double m_bestScore = 0;
    int m_markCount = 0;
    int m_improvementCount = 0;
    int m_fitStatus = 0;
    bool m_generalPositionSeen = false;
    int m_precisionBits = 0;
    bool m_rigidFit = false;
    double m_rigidAngle = 0;
    double m_rigidOffsetX = 0;
    double m_rigidOffsetY = 0;
};
