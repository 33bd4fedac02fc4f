/*
 * Forwards the library's public interface to the one CFlyEngine that each handle owns. Parameters,
 * drills, the user transform and the scanner all live in that engine, so what one call stores is
 * what later Prepare, Fly and the drawing calls work on. Work that may throw mostly runs inside
 * Guarded, which turns an exception into a result of 0, a log line and, where the caller gave a
 * stack, an entry.
 */
#include "drillfile.h"
#include "flyengine.h"
#include "logwriter.h"

#include <exception>
#include <string>

namespace NS_ORV_OTV2 {

namespace {

// No exception leaves the interface: a missing drill or exhausted memory
// becomes an entry with the member's place (or a log line where the member
// has no stack), and the member reports failure.
template<class F> int Guarded(const char *place, CErrInfoStack *errors, F &&body)
{
    try {
        // The body's own result passes through unchanged, so a 0 may also be a plain failure
        // without an exception.
        return body();
    } catch (const std::exception &e) {
        if (errors)
            errors->PushErr(place, e.what());
        CLogWriter::Instance().Log(CLogWriter::LevelError, "[%s]%s", place, e.what());
    } catch (...) {
        if (errors)
            errors->PushErr(place, "unknown exception");
        CLogWriter::Instance().Log(CLogWriter::LevelError, "[%s]unknown exception", place);
    }
    return 0;
}

} // namespace

COrvTolvane::COrvTolvane()
    : m_pEngine(new CFlyEngine)
{ }

COrvTolvane::~COrvTolvane()
{
    delete m_pEngine;
}

void COrvTolvane::SetInitPara(const TFlyPara &para)
{
    // The result is dropped, so an exception shows only in the log; the body returns 1 because
    // Guarded needs an int.
    Guarded("Tolvane::SetInitPara", nullptr, [&] {
        m_pEngine->SetInitPara(para);
        return 1;
    });
}

int COrvTolvane::LoadParasFromFile(const char *path)
{
    // A null path gives 0 before the engine is touched.
    return Guarded("Tolvane::LoadParasFromFile", nullptr,
                   [&] { return path && m_pEngine->para.LoadFromIni(path) ? 1 : 0; });
}

int COrvTolvane::SaveParasToFile(const char *path)
{
    return Guarded("Tolvane::SaveParasToFile", nullptr,
                   [&] { return path && m_pEngine->para.SaveToIni(path) ? 1 : 0; });
}

void COrvTolvane::AddDrill(const shared_ptr<CDrill> &drill, CErrInfoStack &errors)
{
    // The member returns nothing, so the caller learns of a refused drill from errors alone.
    Guarded("Tolvane::AddDrill", &errors, [&] { return m_pEngine->drills.AddDrill(drill, errors); });
}

void COrvTolvane::ClearDrills()
{
    m_pEngine->drills.ClearDrills();
}

int COrvTolvane::AddDrillsFromFile(const char *path, CErrInfoStack &errors)
{
    return Guarded("Tolvane::AddDrillsFromFile", &errors,
                   [&] { return ReadDrillFile(path, m_pEngine->drills, errors); });
}

int COrvTolvane::SaveDrillsToFile(const char *path, CErrInfoStack &errors)
{
    return Guarded("Tolvane::SaveDrillsToFile", &errors,
                   [&] { return WriteDrillFile(path, m_pEngine->drills, errors); });
}

void COrvTolvane::ShowDrills(ICadDraw *draw)
{
    if (!draw)
        return;
    // DrawDrill is the host's code; an exception from it ends the drawing and goes to the log.
    Guarded("Tolvane::ShowDrills", nullptr, [&] {
        for (const TDrillEntry &e : m_pEngine->drills.vEntries)
            draw->DrawDrill(e.spDrill);
        return 1;
    });
}

int COrvTolvane::Prepare(CErrInfoStack &errors)
{
    return Guarded("Tolvane::Prepare", &errors, [&] { return m_pEngine->Prepare(errors); });
}

int COrvTolvane::Fly(CErrInfoStack &errors)
{
    return Guarded("Tolvane::Fly", &errors, [&] { return m_pEngine->Fly(errors); });
}

void COrvTolvane::Stop(EStopWay way)
{
    // Passes the way on as a number: 0 normal, 1 immediate.
    m_pEngine->Stop(int(way));
}

void COrvTolvane::Pause() { }

void COrvTolvane::Resume() { }

void COrvTolvane::SetCsltPara(double m11, double m12, double m21, double m22, double dx, double dy)
{
    // Stored as m11, m12, m21, m22, then the x and y offset, the order of the scanner record's
    // aTrans arrays. This does not switch the transform on; EnableUserCoordTrans does.
    double *m = m_pEngine->aUserTrans;
    m[0] = m11;
    m[1] = m12;
    m[2] = m21;
    m[3] = m22;
    m[4] = dx;
    m[5] = dy;
}

int COrvTolvane::SetCsltCallback(ICoordTrans *trans)
{
    // Only the pointer is kept, so the caller's object must live as long as the engine may use it;
    // null takes it out again.
    m_pEngine->pUserTrans = trans;
    return 1;
}

void COrvTolvane::EnableUserCoordTrans(bool on)
{
    m_pEngine->bUserTrans = on;
}

void COrvTolvane::ShowPathPlanResult(ICadDraw *draw)
{
    if (!draw)
        return;
    Guarded("Tolvane::ShowPathPlanResult", nullptr, [&] {
        // The grid goes first so that the plan is drawn over it.
        m_pEngine->drawBlockGrid(draw);
        m_pEngine->drawPlan(draw);
        return 1;
    });
}

HIScanner *COrvTolvane::GetScanner()
{
    // The engine keeps ownership: the host must not delete the scanner or use it after the handle
    // is gone.
    return m_pEngine->scanner.get();
}

void COrvTolvane::TransCsol(const char *text, int index, bool send)
{
    // Index 1 or 2 selects slot 0 or 1. With another index no text changes, but the send flag
    // below is still set.
    if (index == 1 || index == 2)
        m_pEngine->strCsol[index - 1] = text ? text : "";
    m_pEngine->bSendCsol = send;
}

std::vector<COrvTolvane::SegmentInfo> COrvTolvane::getAllSegmentInfo()
{
    // Declared outside the body, so that an exception there gives the caller an empty list.
    std::vector<SegmentInfo> out;
    Guarded("Tolvane::getAllSegmentInfo", nullptr, [&] {
        out = m_pEngine->SegmentInfo();
        return 1;
    });
    return out;
}

} // namespace NS_ORV_OTV2
