// The vision dialog's and ribbon's document commands: they wrap the
// dispatcher's so that the vision values kept with a drawing travel with it.

#include "vision/kmodifyfunction.h"

#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "settings/cuttersettings.h"
#include "settings/facadesettings.h"
#include "settings/jobcontrol.h"
#include "settings/klayerparameter.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QMessageBox>

namespace {

bool saveUnder(const QString &name)
{
    if (!KModifyFunction::ins()->saveVisionP())
        return false;
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_tmpCamerHeght(KVisionView::ins()->cameraHeight());
    layers->set_noSaveToPicture(true);
    const bool saved = KActionDispatch::ins()->saveFile(name);
    layers->set_noSaveToPicture(false);
    return saved;
}

// Saves the drawing, asking for the name when told to or when none was
// opened; false when the operator cancelled the name (then nothing is
// stamped or written) or the file was not written.
bool saveDrawing(bool askName)
{
    KActionDispatch *dispatch = KActionDispatch::ins();
    const QString name = askName || cutterSettings().fileUrl().isEmpty() ? dispatch->askSaveFileName()
                                                                         : dispatch->currentfileName();
    if (name.isEmpty())
        return false;
    return saveUnder(name);
}

void opened(bool wasRead)
{
    if (!wasRead)
        return;
    SettingsPageLoads::ins().loadAllSetUp();
    JobControl::ins().refreshLayer();
    if (KUserSetting::ins()->visionFocusFollowDraw())
        KVisionView::ins()->set_cameraHeight(KLayerParameter::ins()->tmpCamerHeght());
    KModifyFunction *self = KModifyFunction::ins();
    self->synIdentifyParameter();
    KActionDispatch::ins()->set_undoStackChange(false);
    self->decodeVisionP();
}

} // namespace

void KModifyFunction::newFileFunction()
{
    // Asked before the question, and by the new drawing once the question and
    // the save's dialog have closed.
    if (!editrule::allows("新建"))
        return;
    KActionDispatch *dispatch = KActionDispatch::ins();
    if (dispatch->undoStackChange()) {
        const int answer = KOperatorNotice::current()->questionBox(
            QString(), tr("要保存当前文档吗 "), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        // Cancelling the name of the save asked for, or a save that failed,
        // must not cost the drawing.
        if (answer == QMessageBox::Yes && !saveDrawing(false))
            return;
    }
    if (!dispatch->newFile())
        return;
    cutterSettings().set_fileUrl(QString());
    // Emptying the undo stack counts as an edit; a new drawing has none.
    dispatch->set_undoStackChange(false);
}

void KModifyFunction::openCurrentFile()
{
    opened(KActionDispatch::ins()->openFile(false));
}

void KModifyFunction::recentlyOpenFile(const QString &url)
{
    opened(KActionDispatch::ins()->openFile(url, false));
}

void KModifyFunction::importParameter(int index)
{
    KProcessParameter::ins()->importProcessParameter(index);
    SettingsPageLoads::ins().loadAllSetUp();
}

void KModifyFunction::saveCurrentFile()
{
    saveDrawing(false);
}

void KModifyFunction::saveToOtherFile()
{
    saveDrawing(true);
}
