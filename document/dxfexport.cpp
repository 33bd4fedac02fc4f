#include "document/dxfexport.h"

#include "document/explode.h"
#include "document/kpolylineentity.h"
#include "geometry/pointmath.h"

#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>

#include <QFile>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

namespace {


// Angles into [0, 2*pi) and a sweep that keeps its size.
double normalised(double angle)
{
    const double a = std::fmod(angle, 2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
}

class Writer
{
public:
    Writer(DL_Dxf &dxf, DL_WriterA &out)
        : m_dxf(dxf)
        , m_out(out)
    { }

    void write(const KEntityPtr &e, double splineTolerance)
    {
        const DL_Attributes attributes(std::to_string(e->layer()), e->layer(), 0, "BYLAYER", 1.0);
        const QList<double> p = e->params();
        switch (e->type()) {
        case KEntity::PointType:
            m_dxf.writePoint(m_out, DL_PointData(p[0], p[1], 0), attributes);
            break;
        case KEntity::LineType:
            m_dxf.writeLine(m_out, DL_LineData(p[0], p[1], 0, p[2], p[3], 0), attributes);
            break;
        case KEntity::PolylineType: {
            QList<KPolylineVertex> vertices;
            for (int i = 0; i + 2 < p.size(); i += 3)
                vertices.append({p[i], p[i + 1], p[i + 2]});
            polyline(vertices, attributes);
            break;
        }
        case KEntity::SplineType: {
            QList<KPolylineVertex> vertices;
            for (const QPointF &q : e->toPoints(std::max(splineTolerance, 0.001)))
                vertices.append({q.x(), q.y(), 0});
            polyline(vertices, attributes);
            break;
        }
        case KEntity::ArcType: {
            // DXF arcs run counter-clockwise: a clockwise arc is written from its end.
            const bool clockwise = p[3] > p[4];
            const double from = clockwise ? p[4] : p[3];
            const double to = clockwise ? p[3] : p[4];
            m_dxf.writeArc(m_out, DL_ArcData(p[0], p[1], 0, p[2], from * RadToDeg, to * RadToDeg),
                           attributes);
            break;
        }
        case KEntity::CircleType:
            m_dxf.writeCircle(m_out, DL_CircleData(p[0], p[1], 0, p[2]), attributes);
            break;
        case KEntity::EllipseType:
            ellipse(p, attributes);
            break;
        default:
            break;
        }
    }

private:
    void polyline(const QList<KPolylineVertex> &vertices, const DL_Attributes &attributes)
    {
        if (vertices.isEmpty())
            return;
        m_dxf.writePolyline(m_out, DL_PolylineData(vertices.size(), 0, 0, 0), attributes);
        for (const KPolylineVertex &v : vertices)
            m_dxf.writeVertex(m_out, DL_VertexData(v.x, v.y, 0, v.bulge));
        m_dxf.writePolylineEnd(m_out);
    }

    // An ellipse is written counter-clockwise with its ratio at most 1, as
    // the format wants; the points are the same.
    void ellipse(const QList<double> &p, const DL_Attributes &attributes)
    {
        double ax = p[2], ay = p[3], ratio = p[4];
        double start = p[5], end = p[6];
        if (start > end)
            std::swap(start, end);
        const double sweep = std::min(end - start, 2 * M_PI);
        if (ratio > 1) {
            // The minor axis is the longer one: it becomes the major axis,
            // and the parameter runs a quarter turn behind.
            const double bx = -ay * ratio, by = ax * ratio;
            ax = bx;
            ay = by;
            ratio = 1 / ratio;
            start -= M_PI / 2;
        }
        start = normalised(start);
        m_dxf.writeEllipse(m_out, DL_EllipseData(p[0], p[1], 0, ax, ay, 0, ratio, start, start + sweep),
                           attributes);
    }

    DL_Dxf &m_dxf;
    DL_WriterA &m_out;
};

} // namespace

QByteArray encodeDxf(const KEntityList &entities, double splineTolerance)
{
    // The library writes to a file by name only; it writes a scratch file
    // that is then read back, so that the real file is replaced in one step.
    QTemporaryFile scratch;
    if (!scratch.open())
        return {};
    scratch.close();
    {
        DL_Dxf dxf;
        std::unique_ptr<DL_WriterA> out(
            dxf.out(QFile::encodeName(scratch.fileName()).constData(), DL_VERSION_2000));
        if (!out || out->openFailed())
            return {};
        // Only the version of the header: readers that miss it take the file
        // for R12, which has no LWPOLYLINE, and lose the polylines' layers.
        dxf.writeHeader(*out);
        out->sectionEnd();
        out->sectionEntities();
        Writer writer(dxf, *out);
        for (const KEntityPtr &e : explodeEntities(entities, false, false))
            writer.write(e, splineTolerance);
        out->sectionEnd();
        out->dxfEOF();
        out->close();
    }
    if (!scratch.open())
        return {};
    // The library does not report failed writes; a file cut short lacks its end.
    const QByteArray bytes = scratch.readAll();
    return bytes.endsWith("EOF\n") ? bytes : QByteArray();
}

KDocumentFileStatus writeDxfFile(const QString &path, const KEntityList &entities, double splineTolerance)
{
    const QByteArray bytes = encodeDxf(entities, splineTolerance);
    if (bytes.isEmpty())
        return KDocumentFileStatus::WriteFailed;
    return writeDocumentBytes(path, bytes);
}
